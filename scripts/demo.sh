#!/usr/bin/env bash
# Builds orvo and runs it on a throw-away copy of the bundled sample
# workspace.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target orvo

orvo="$PWD/build/orvo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/orvo" "$work/src/chrome"
printf 'solutions = []\n' > "$work/.gclient"
printf 'project:\n  name: orvo-sample\n' > "$work/src/orvo/orvo.yaml"
touch "$work/src/BUILD.gn"

cd "$work/src"
set -x
"$orvo" --version
"$orvo" --help
"$orvo" clean
