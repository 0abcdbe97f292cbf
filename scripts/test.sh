#!/usr/bin/env bash
# Builds orvo and runs every test suite, then the same suites again in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz
# target briefly (scripts/test-hardening.sh, also callable on its own).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 300

bash scripts/test-hardening.sh
