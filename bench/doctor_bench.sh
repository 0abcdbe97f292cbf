#!/usr/bin/env bash
# Times `orvo doctor` on the synthetic benchmark workspace
# (bench/make_workspace.sh), which must stay under a second:
#
#   bench/doctor_bench.sh [FILES] [PATCHES]
#
# FILES defaults to 100000, PATCHES to 500. The orvo binary is $ORVO, else
# build/orvo. The workspace is made under $BENCH_DIR (default: a fresh
# temporary directory) and reused when it already holds one of that size.
# Prints the best and the worst wall time of five runs and whether the best
# is under the goal; the doctor's own verdict on the workspace (it has no
# depot_tools, and a checkout of no particular version) does not matter here.
set -euo pipefail

files=${1:-100000}
patches=${2:-500}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
bench_workspace "$files" "$patches" orvo-bench

cd "$ws/src"
times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$orvo" doctor >/dev/null 2>&1 || true
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
best=${sorted[0]}
worst=${sorted[${#sorted[@]}-1]}
verdict=$([[ $best -lt 1000 ]] && echo "under" || echo "OVER")
echo "orvo doctor, $files files, $patches patches: best ${best} ms, worst ${worst} ms ($verdict the 1000 ms goal)"
