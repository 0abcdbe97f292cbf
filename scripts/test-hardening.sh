#!/usr/bin/env bash
# The whole suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (g++, build-asan/), where any report stops the
# process and fails its test, then every fuzz target briefly (clang-19,
# build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# -O1 keeps the instrumented build and its run quick while the reports keep
# usable stacks. The option strings are also compiled into the binaries
# (cmake/sanitizer_defaults.cc); these cover any program the tests start.
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DORVO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=86 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86 \
  ctest --test-dir build-asan -j "$(nproc)" --output-on-failure --timeout 600

# Each libFuzzer target for a few seconds from its committed seeds: proves
# the targets build and hold on their corpus. bench/fuzz.sh runs them long.
bash bench/fuzz.sh 5
