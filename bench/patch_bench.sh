#!/usr/bin/env bash
# Times orvo's patch judgements beside the floor of the per-patch algorithm
# (bench/floor.sh) on one synthetic workspace (bench/make_workspace.sh):
#
#   bench/patch_bench.sh [FILES] [PATCHES]
#
# FILES defaults to 100000, PATCHES to 500. The orvo binary is $ORVO, else
# build/orvo. The workspace is made under $BENCH_DIR (default: a fresh
# temporary directory) and reused when it already holds one of that size.
#
# Measured, in one run: `orvo patch status`, `orvo apply --steps patches` on
# a fresh tree and on a tree where every patch is applied, and `orvo status`,
# each with its floor, and the ratio floor/orvo. The timed orvo run also
# reads, as orvo exits, its own CPU time (its children not counted), the
# time in which none of its children ran, and its peak memory; a separate
# run with git behind a wrapper counts its git runs and writes them down,
# and bench/replay_runs.c makes them again under the same probe.
# Commands that orvo does not offer yet are skipped, with a note.
set -euo pipefail

files=${1:-100000}
patches=${2:-500}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
bench_workspace "$files" "$patches" orvo-bench
src=$ws/src
reset() { bash "$ws/bench/reset.sh"; git -C "$src" status --porcelain >/dev/null; }

# --- instrumentation ----------------------------------------------------------
# A git that counts its runs, and a library preloaded into orvo (and so into
# its children, which it tells apart by name) that reports at exit the CPU
# time of the process itself (children not included), how long it ran and
# how much of that with no child running, and its peak memory.
wrapdir=$(mktemp -d)
trap 'rm -rf "$wrapdir"' EXIT
bench_counting_git "$wrapdir"
cc -shared -fPIC -O2 -o "$wrapdir/probe.so" "$here/exit_probe.c" -ldl
cc -O2 -o "$wrapdir/timed_run" "$here/timed_run.c"
cc -O2 -o "$wrapdir/replay_runs" "$here/replay_runs.c"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Wall milliseconds of one run of "$@" in the source directory.
time_ms() {
  local s e
  s=$(now_ms)
  (cd "$src" && "$@" >/dev/null 2>&1) || true
  e=$(now_ms)
  echo $(( e - s ))
}
# How many times one orvo run starts git (through the counting wrapper);
# the runs are written down for replayed.
count_runs() {
  local runs=$wrapdir/runs
  : >"$runs"
  rm -f "$wrapdir/args"*
  (cd "$src" && PATH="$wrapdir:$PATH" GIT_RUN_LOG=$runs GIT_ARGS_LOG=$wrapdir/args "$orvo" "$@" >/dev/null 2>&1) || true
  wc -l <"$runs"
}
# The share of its life in which none of its children ran, of a program
# that makes the git runs of the last count_runs one after another and
# nothing else (bench/replay_runs.c), in the tree as it is: the least any
# program making those runs in turn spends outside them.
replayed() {
  local probe=$wrapdir/probe.log wall=$wrapdir/wall
  : >"$probe"
  (cd "$src" && PROBE_LOG=$probe LD_PRELOAD=$wrapdir/probe.so \
    "$wrapdir/timed_run" "$wall" "$wrapdir/replay_runs" "$wrapdir/args" >/dev/null 2>&1) || true
  awk '$1 == "replay_runs" { printf "%.2f\n", 100 * $5 / ($4 > 0 ? $4 : 1) }' "$probe"
}
# "wall-ms cpu-ms peak-kB outside-ms life-ms" of one orvo run with the
# probe, started by posix_spawn: its wall time, and as orvo exits its own
# CPU time, peak memory, time with no child running and whole life.
probed() {
  local probe=$wrapdir/probe.log wall=$wrapdir/wall
  : >"$probe"
  (cd "$src" && PROBE_LOG=$probe LD_PRELOAD=$wrapdir/probe.so \
    "$wrapdir/timed_run" "$wall" "$orvo" "$@" >/dev/null 2>&1) || true
  awk -v wall="$(cat "$wall")" '
    $1 == "orvo" { cpu = $2; hwm = $3; life = $4; outside = $5 }
    END { printf "%d %.1f %d %.1f %.1f\n", wall, cpu / 1e6, hwm, outside / 1e6, life / 1e6 }' "$probe"
}
available() {
  local err
  err=$(cd "$src" && "$orvo" "$@" 2>&1 >/dev/null) || true
  [[ $err != *"is not available yet"* ]]
}

rows=()
row() {  # label floor-ms git-runs replay-% "wall-ms cpu-ms peak-kB outside-ms life-ms"
  local label=$1 floor=$2 runs=$3 replay=$4
  local wall cpu hwm outside life
  read -r wall cpu hwm outside life <<<"$5"
  rows+=("$(awk -v l="$label" -v f="$floor" -v o="$wall" -v r="$runs" -v c="$cpu" -v h="$hwm" -v x="$outside" -v t="$life" -v p="$replay" 'BEGIN {
    printf "%-34s %9.2f %9.3f %8.1fx %6d %9.1f%% %9.1f%% %9.1f%% %8.1f", l, f / 1000, o / 1000, f / (o > 0 ? o : 1), r, 100 * c / (o > 0 ? o : 1), 100 * x / (t > 0 ? t : 1), p, h / 1024 }')")
}
skipped=()

reset
echo "timing (each floor takes a while at this size) ..."

if available patch status; then
  floor=$(time_ms bash "$here/floor.sh" status "$ws")
  runs=$(count_runs patch status)
  replay=$(replayed)
  row "orvo patch status" "$floor" "$runs" "$replay" "$(probed patch status)"
else
  skipped+=("orvo patch status")
fi

reset
floor=$(time_ms bash "$here/floor.sh" apply "$ws")
reset
runs=$(count_runs apply --steps patches)
reset
replay=$(replayed)
reset
row "orvo apply, fresh tree" "$floor" "$runs" "$replay" "$(probed apply --steps patches)"

# The tree now carries every patch that applies.
floor=$(time_ms bash "$here/floor.sh" apply "$ws")
runs=$(count_runs apply --steps patches)
replay=$(replayed)
row "orvo apply, all applied" "$floor" "$runs" "$replay" "$(probed apply --steps patches)"

reset
if available status; then
  floor=$(time_ms bash "$here/floor.sh" status "$ws")
  runs=$(count_runs status)
  replay=$(replayed)
  row "orvo status" "$floor" "$runs" "$replay" "$(probed status)"
else
  skipped+=("orvo status")
fi

echo
echo "$files files, $patches patches, $(nproc) cores, $(git --version)"
printf '%-34s %9s %9s %9s %6s %10s %10s %10s %8s\n' command "floor s" "orvo s" ratio "git" "own CPU" "outside" "replay" "peak MB"
for r in "${rows[@]}"; do echo "$r"; done
for s in "${skipped[@]}"; do echo "$s: skipped, the command is not available yet"; done
echo "(git: git runs of one orvo run; own CPU: the CPU time of the orvo process itself, its children not counted, as a share of wall time; outside: the share of orvo's life in which none of its children ran, its start-up included; replay: the same share for a program that makes the same git runs one after another and nothing else; peak MB: orvo's peak resident memory; all read as orvo exits)"
