#!/usr/bin/env bash
# Peak memory of `orvo patch status` over a catalogue of 1,500 patches:
#
#   bench/status_memory.sh [FILES] [PATCHES] [LIMIT_KB]
#
# FILES defaults to 20000 tracked files, PATCHES to 1500, LIMIT_KB to 16384
# (16 MB). The workspace comes from bench/make_workspace.sh, made under
# $BENCH_DIR (default: a fresh temporary directory) and reused when it
# already holds one of that size. The orvo binary is $ORVO, else build/orvo.
#
# /usr/bin/time -v reports the largest resident set of the whole process
# tree, git included. orvo's own peak comes from the kernel's high-water
# mark (VmHWM) of the orvo process itself, read as it exits by a small
# preloaded library. The script fails when orvo's own peak exceeds the
# limit.
set -euo pipefail

files=${1:-20000}
patches=${2:-1500}
limit_kb=${3:-16384}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
bench_workspace "$files" "$patches" orvo-bench
bash "$ws/bench/reset.sh"

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
cc -shared -fPIC -O2 -o "$probe/hwm.so" "$here/exit_probe.c" -ldl

cd "$ws/src"
PROBE_LOG=$probe/hwm.log LD_PRELOAD=$probe/hwm.so /usr/bin/time -v -o "$probe/time.txt" \
  "$orvo" patch status >"$probe/report.txt" 2>"$probe/stderr.txt" || {
  echo "orvo patch status failed:" >&2
  cat "$probe/stderr.txt" >&2
  exit 1
}

tree_kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$probe/time.txt")
wall=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$probe/time.txt")
orvo_kb=$(awk '$1 == "orvo" && $3 > max { max = $3 } END { print max + 0 }' "$probe/hwm.log")
git_kb=$(awk '$1 != "orvo" && $3 > max { max = $3 } END { print max + 0 }' "$probe/hwm.log")
runs=$(awk '$1 != "orvo"' "$probe/hwm.log" | wc -l)
lines=$(wc -l <"$probe/report.txt")

echo "orvo patch status over $patches patches ($files files): $lines report lines in $wall"
echo "  orvo's own peak:        $orvo_kb kB (limit $limit_kb kB)"
echo "  largest child (git):    $git_kb kB over $runs child runs"
echo "  /usr/bin/time -v tree:  $tree_kb kB"
if (( orvo_kb <= 0 )); then
  echo "could not read orvo's own peak" >&2
  exit 1
fi
if (( orvo_kb > limit_kb )); then
  echo "FAIL: orvo's peak $orvo_kb kB is over $limit_kb kB" >&2
  exit 1
fi
echo "PASS"
