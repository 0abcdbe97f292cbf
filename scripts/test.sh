#!/usr/bin/env bash
# Builds orvo and runs every test suite. scripts/test-hardening.sh runs the
# suite again under the sanitizers and smoke-runs the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 300
