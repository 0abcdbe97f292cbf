#!/usr/bin/env bash
# The everyday test command: builds orvo and every test suite in one build
# with AddressSanitizer and UndefinedBehaviorSanitizer (g++, build-test/,
# tests switched on explicitly) and runs the whole suite there. Any
# sanitizer report fails its test, and so does a run in which no test ran.
# .ci/run adds the release build, ThreadSanitizer, fuzzing and lint.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# -O1 keeps the instrumented build and its run quick; line tables (-g1) are
# all the reports need for their stacks, at a fraction of full debug info's
# cost. The option strings are also compiled into the binaries
# (cmake/sanitizer_defaults.cc); these cover any program the tests start.
cmake -S . -B build-test -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DORVO_SANITIZE=ON -DORVO_BUILD_TESTS=ON >/dev/null
cmake --build build-test -j "$(nproc)"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=86 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86 \
  ctest --test-dir build-test -j "$(nproc)" --output-on-failure --no-tests=error --timeout 600
