#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-19, build-fuzz/) and runs each for a
# given time, one after the other, then prints one summary line per target.
#
# Usage: bench/fuzz.sh [seconds-per-target] [target...]
#   seconds   default 600 (the release check); .ci/run runs 5 as a smoke
#             test
#   target    names as in fuzz/corpus/ (config, patch_header, expand_env,
#             gn_args, releases, pin_rewrite); default all
#
# Inputs found along the way collect in build-fuzz/corpus/<target>/ (the
# committed seeds in fuzz/corpus/ are only read). A crash, a property
# failure or a hang of more than 10 s stops that target, leaves the input in
# build-fuzz/artifacts/<target>/, and makes the script exit non-zero once all
# targets have run.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source scripts/lib.sh

seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVO_FUZZ=ON "${ORVO_CACHE_ARGS[@]}" >/dev/null
cmake --build build-fuzz -j "$ORVO_JOBS" >/dev/null

# A patch line must be able to outgrow the 64 KiB line limit.
max_len() {
  case "$1" in
    patch_header) echo 140000 ;;
    *) echo 16384 ;;
  esac
}

failed=()
summary=()
for target in "${targets[@]}"; do
  binary=build-fuzz/fuzz/${target}_fuzzer
  [ -x "$binary" ] || { echo "fuzz: no target $target" >&2; exit 2; }
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target
  log=build-fuzz/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "fuzz: $target for ${seconds}s"
  status=0
  "$binary" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len="$(max_len "$target")" -print_final_stats=1 \
    -artifact_prefix="$repo/$artifacts/" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d" " -f2 || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d" " -f2 || true)
  units=$(find "$corpus" -type f | wc -l)
  line="$target: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus $units"
  if [ "$status" -ne 0 ]; then
    line="$line, FAILED (exit $status, see $log)"
    failed+=("$target")
    tail -40 "$log" >&2
  fi
  summary+=("$line")
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]}" >&2
  exit 1
fi
