#!/usr/bin/env bash
# Lints every source file with clang-tidy-19 and the checks chosen (and
# explained) in .clang-tidy. Any finding is an error: the script exits
# non-zero and prints it, then the files that took longest.
#
# Usage: scripts/tidy.sh [regex]   only files whose path matches regex
#
# Over the whole tree the test files of each suite are linted a few at a
# time, in the translation units of the unity build (ORVO_UNITY_TESTS):
# GoogleTest's and the standard library's headers are most of what each
# test file parses and walks, and are then walked once per group, not once
# per file. Findings in the test files are reported as usual. Files named
# by a regex are linted one by one.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
filter=${1:-}
source scripts/lib.sh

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
  git ls-files -- 'src/*.cc' 'tests/*.cc' 'fuzz/*.cc' | grep -E -- "${filter:-.}" || true)
normal=() suites=() fuzz=()
for file in "${files[@]}"; do
  case "$file" in
    fuzz/*) fuzz+=("$repo/$file") ;;
    tests/support/*) normal+=("$repo/$file") ;;
    tests/*) if [ -z "$filter" ]; then suites+=("$file"); else normal+=("$repo/$file"); fi ;;
    *) normal+=("$repo/$file") ;;
  esac
done
units=()
if [ ${#suites[@]} -gt 0 ]; then
  cmake -S . -B build-tidy-unity -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DORVO_BUILD_TESTS=ON \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DORVO_UNITY_TESTS=ON >/dev/null
  while IFS= read -r unit; do units+=("$unit"); done < <(
    find "$repo/build-tidy-unity/tests" -path '*/Unity/unity_*.cxx' | sort)
  # Every test file must sit in one of them.
  for file in "${suites[@]}"; do
    grep -qF "\"$repo/$file\"" "${units[@]}" || { echo "tidy: $file is in no unity file" >&2; exit 2; }
  done
fi

log=$(mktemp)
times=$(mktemp)
trap 'rm -f "$log" "$times"' EXIT
status=0
# lint BUILD CHECKS FILE...: CHECKS is added to .clang-tidy's list ("" for
# none). No file, no run: run-clang-tidy would take every file it knows.
lint() {
  local build=$1 checks=$2
  shift 2
  [ $# -gt 0 ] || return 0
  run-clang-tidy-19 -quiet -j "$ORVO_JOBS" -p "$build" ${checks:+-checks="$checks"} "$@" >"$log" 2>&1 || status=1
  # The findings only: not the command lines, nor the counts of warnings
  # in system headers that are never shown.
  grep -vE '^(Running clang-tidy|\[ *[0-9]+/[0-9]+\]|[0-9]+ warnings? (and [0-9]+ errors? )?generated\.|Suppressed [0-9]+ warnings|Use -header-filter|$)' "$log" || true
  sed -nE 's#^\[ *[0-9]+/[0-9]+\]\[([0-9.]+)s\] .* ([^ ]+\.(cc|cxx))$#\1 \2#p' "$log" >>"$times"
}
lint build-tidy "" "${normal[@]}"
# A unity file includes the test files it compiles: that is its purpose.
lint build-tidy-unity -bugprone-suspicious-include "${units[@]}"
lint build-tidy-fuzz "" "${fuzz[@]}"

echo "tidy: slowest files (s)"
sort -rn "$times" | head -5 | sed "s|$repo/||; s|^|  |"
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files clean"
