#!/usr/bin/env bash
# Times orvo's patch judgements on one synthetic workspace
# (bench/make_workspace.sh) beside the one-question-per-run algorithm
# (bench/per_patch.sh) and the floor (bench/floor.sh: the fewest git runs
# that can answer), and fails when a target is missed:
#
#   bench/patch_bench.sh [FILES] [PATCHES]
#
# FILES defaults to 100000, PATCHES to 500. The orvo binary is $ORVO, else
# build/orvo; the workspace is made under $BENCH_DIR (default: a fresh
# temporary directory) and reused when it already holds one of that size.
# Each orvo timing is the best of $REPEAT runs (default 3), each from the
# same tree; the per-patch runs, which take long, are timed once.
#
# Measured: `orvo patch status`, `orvo apply --steps patches` on a fresh
# tree and on a tree where every patch is applied, and `orvo status`. For
# each: the seconds of the per-patch runs, the floor and orvo, the ratios,
# the git runs of each, orvo's CPU time with its children (of its best
# run), its own CPU time as a share of wall time, the share of its life in
# which none of its children ran, and its peak memory (the last three read
# as orvo exits, by a library preloaded into it).
#
# Targets: orvo is never slower than the per-patch runs, and at 100,000
# files and 500 patches it is at least 50 times faster for the status
# report, 20 times for an apply on a fresh tree and 10 times on an
# all-applied one; every apply leaves the tree the per-patch runs leave.
# Exit status 1 when any is missed.
set -euo pipefail

files=${1:-100000}
patches=${2:-500}
repeat=${REPEAT:-3}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
bench_workspace "$files" "$patches" orvo-bench
src=$ws/src
reset() { bash "$ws/bench/reset.sh"; git -C "$src" status --porcelain >/dev/null; }

wrapdir=$(mktemp -d)
trap 'rm -rf "$wrapdir"' EXIT
bench_counting_git "$wrapdir"
cc -shared -fPIC -O2 -o "$wrapdir/probe.so" "$here/exit_probe.c" -ldl
cc -O2 -o "$wrapdir/timed_run" "$here/timed_run.c"

# "wall-ms cpu-ms" of one run of "$@" in the source directory: its wall
# time, and the CPU time of it and its children.
timed() {
  local t=$wrapdir/time w=$wrapdir/timed_wall
  (cd "$src" && /usr/bin/time -f '%U %S' -o "$t" "$wrapdir/timed_run" "$w" "$@" >/dev/null 2>&1) || true
  # time's last line: a run that fails gets a line about its status first.
  awk -v w="$(cat "$w")" '{ u = $1; s = $2 } END { printf "%d %d\n", w, (u + s) * 1000 }' "$t"
}
# git runs of one run of orvo "$@" (through the counting git).
orvo_runs() {
  : >"$wrapdir/runs"
  (cd "$src" && PATH="$wrapdir:$PATH" GIT_RUN_LOG=$wrapdir/runs "$orvo" "$@" >/dev/null 2>&1) || true
  wc -l <"$wrapdir/runs"
}
# "own-cpu-ms peak-kB outside-ms life-ms" of one orvo run with the probe.
probed() {
  local probe=$wrapdir/probe.log
  : >"$probe"
  (cd "$src" && PROBE_LOG=$probe LD_PRELOAD=$wrapdir/probe.so \
    "$wrapdir/timed_run" "$wrapdir/wall" "$orvo" "$@" >/dev/null 2>&1) || true
  awk '$1 == "orvo" { printf "%.1f %d %.1f %.1f\n", $2 / 1e6, $3, $5 / 1e6, $4 / 1e6 }' "$probe"
}
tree_state() { (cd "$src" && git status --porcelain && git diff) | md5sum | cut -c1-8; }

# measure PREP ORVO-ARGS...: runs `prep` (a function name) before every
# run: the per-patch runs, the floor, then orvo REPEAT times. Fills the
# globals pp, pp_runs, fl, fl_runs, best, cpu, o_runs, own, peak, outside,
# same.
measure() {
  local prep=$1 mode
  shift
  mode=status
  [[ $1 == apply ]] && mode=apply
  local applied=$wrapdir/applied
  $prep
  read -r pp _ <<<"$(RUNS_FILE=$wrapdir/pp_runs APPLIED_FILE=$applied timed bash "$here/per_patch.sh" "$mode" "$ws")"
  pp_runs=$(cat "$wrapdir/pp_runs")
  local pp_tree
  pp_tree=$(tree_state)
  $prep
  read -r fl _ <<<"$(RUNS_FILE=$wrapdir/fl_runs APPLIED_FILE=$applied timed bash "$here/floor.sh" "$mode" "$ws")"
  fl_runs=$(cat "$wrapdir/fl_runs")
  best=0
  local i ms c
  for ((i = 0; i < repeat; i++)); do
    $prep
    read -r ms c <<<"$(timed "$orvo" "$@")"
    if ((best == 0 || ms < best)); then best=$ms cpu=$c; fi
  done
  same=same
  [[ $(tree_state) == "$pp_tree" ]] || same=DIFFERENT
  $prep
  o_runs=$(orvo_runs "$@")
  $prep
  local life
  read -r own peak outside life <<<"$(probed "$@")"
  own=$(awk -v o="$own" -v w="$best" 'BEGIN { printf "%.1f", 100 * o / (w > 0 ? w : 1) }')
  outside=$(awk -v o="$outside" -v l="$life" 'BEGIN { printf "%.1f", 100 * o / (l > 0 ? l : 1) }')
}

rows=()
missed=()
# row LABEL TARGET: adds the row of the last measure and checks it beats
# the per-patch runs by TARGET times (and at all), and left their tree.
row() {
  local label=$1 target=$2 ratio
  ratio=$(awk -v p="$pp" -v o="$best" 'BEGIN { printf "%.1f", p / (o > 0 ? o : 1) }')
  rows+=("$(awk -v l="$label" -v p="$pp" -v f="$fl" -v o="$best" -v pr="$pp_runs" -v fr="$fl_runs" \
    -v orr="$o_runs" -v c="$cpu" -v own="$own" -v out="$outside" -v h="$peak" 'BEGIN {
    printf "%-26s %8.2f %7.3f %7.3f %8.1fx %6.2fx %6d %3d %4d %6.2f %6.1f%% %6.1f%% %6.1f",
      l, p / 1000, f / 1000, o / 1000, p / (o > 0 ? o : 1), o / (f > 0 ? f : 1), pr, fr, orr,
      c / 1000, own, out, h / 1024 }') $same")
  awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r + 0 >= t) }' ||
    missed+=("$label: ${ratio}x the per-patch runs, the target is ${target}x")
  [[ $same == same ]] || missed+=("$label: orvo left another tree than the per-patch runs")
}

fresh() { reset; }
# Every patch that applies, applied (by orvo, which the fresh row shows
# to leave the per-patch runs' tree).
all_applied() { reset; (cd "$src" && "$orvo" apply --steps patches >/dev/null 2>&1) || true; }

big=$([[ $files == 100000 && $patches == 500 ]] && echo 1 || echo 0)
echo "timing (the per-patch runs take a while at this size) ..."
measure fresh patch status
row "orvo patch status" "$((big ? 50 : 1))"
measure fresh apply --steps patches
row "orvo apply, fresh tree" "$((big ? 20 : 1))"
measure all_applied apply --steps patches
row "orvo apply, all applied" "$((big ? 10 : 1))"
measure fresh status
row "orvo status" 1

echo
echo "$files files, $patches patches, $(nproc) cores, $(git --version), best of $repeat"
printf '%-26s %8s %7s %7s %9s %7s %6s %3s %4s %6s %7s %7s %6s %s\n' command "pp s" "floor s" "orvo s" \
  "pp/orvo" "o/floor" "git pp" "fl" "orvo" "CPU s" "own" "outside" "MB" tree
for r in "${rows[@]}"; do echo "$r"; done
echo "(pp: bench/per_patch.sh, one question per git run; floor: bench/floor.sh, the fewest git runs that can answer; git: the runs of each; CPU s: orvo's CPU time with its children; own: orvo's own CPU time as a share of wall time; outside: the share of orvo's life in which none of its children ran; MB: orvo's peak resident memory; tree: whether orvo left the per-patch runs' tree)"
if ((${#missed[@]})); then
  printf 'missed: %s\n' "${missed[@]}" >&2
  exit 1
fi
echo "every target met"
