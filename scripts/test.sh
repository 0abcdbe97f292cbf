#!/usr/bin/env bash
# The everyday test command: one plain build of orvo and every test suite
# (Debug at -O0 in build-test/, tests switched on explicitly, the test files
# of each suite compiled a few to a translation unit), then the whole suite.
# It fails when any test fails, and when no test ran at all. A compiler
# cache (ccache) is used when the machine has one; nothing needs it.
# .ci/run adds the sanitizers, fuzzing and lint.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

bash scripts/install-deps.sh

start=$SECONDS
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DORVO_BUILD_TESTS=ON -DORVO_UNITY_TESTS=ON "${ORVO_CACHE_ARGS[@]}" >/dev/null
cmake --build build-test -j "$ORVO_JOBS"
echo "test: built in $((SECONDS - start)) s"
ctest --test-dir build-test -j "$ORVO_TEST_JOBS" --output-on-failure --no-tests=error --timeout 600
echo "test: passed in $((SECONDS - start)) s"
