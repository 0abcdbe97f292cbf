#!/usr/bin/env bash
# Lints every source file with clang-tidy-19 and the checks chosen (and
# explained) in .clang-tidy. Any finding is an error: the script exits
# non-zero and prints it.
#
# Usage: scripts/tidy.sh [regex]   only files whose path matches regex
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
filter=${1:-.}

bash scripts/install-deps.sh

# Compile commands only; nothing is built. The fuzz targets have their own
# configuration (clang, libFuzzer's headers). No precompiled headers: g++'s
# would stand in clang-tidy's way.
cmake -S . -B build-tidy -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DORVO_BUILD_TESTS=ON \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
CC=clang-19 CXX=clang++-19 cmake -S . -B build-tidy-fuzz -G Ninja -DORVO_FUZZ=ON \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null

files=()
while IFS= read -r file; do files+=("$file"); done < <(
  git ls-files -- 'src/*.cc' 'tests/*.cc' 'fuzz/*.cc' | grep -E -- "$filter" || true)
normal=() fuzz=()
for file in "${files[@]}"; do
  case "$file" in
    fuzz/*) fuzz+=("$repo/$file") ;;
    *) normal+=("$repo/$file") ;;
  esac
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
lint() {
  local build=$1
  shift
  [ $# -gt 0 ] || return 0
  run-clang-tidy-19 -quiet -j "$(nproc)" -p "$build" "$@" >"$log" 2>&1 || status=1
  # The findings only: not the command lines, nor the counts of warnings
  # in system headers that are never shown.
  grep -vE '^(Running clang-tidy|\[[0-9]+/[0-9]+\]|[0-9]+ warnings? (and [0-9]+ errors? )?generated\.|Suppressed [0-9]+ warnings|Use -header-filter|$)' "$log" || true
}
lint build-tidy "${normal[@]}"
lint build-tidy-fuzz "${fuzz[@]}"

if [ "$status" -ne 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files clean"
