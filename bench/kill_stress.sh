#!/usr/bin/env bash
# Kills `orvo apply` at random moments and checks that the next run always
# ends where an uninterrupted one does:
#
#   bench/kill_stress.sh [RUNS] [PATCHES] [FILES]
#
# RUNS defaults to 200, PATCHES to 300, FILES to 3000. The workspace comes
# from bench/make_workspace.sh (under $BENCH_DIR, default a fresh temporary
# directory). An uninterrupted `orvo apply --steps patches` on the fresh
# tree gives the reference: its exit status and the state of the tree (the
# difference to HEAD and the content of every untracked file). Each run
# then starts from the fresh tree, kills orvo's whole process group with
# SIGKILL after a random delay within the reference run's duration, runs
# orvo again to the end, and compares. The script prints how many runs
# converged and exits 1 unless all did.
set -euo pipefail

runs=${1:-200}
patches=${2:-300}
files=${3:-3000}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
bench_workspace "$files" "$patches" orvo-kill
src=$ws/src
journal=$src/orvo/.apply-journal

reset() {
  bash "$ws/bench/reset.sh"
  rm -f "$journal"
}
# The tree as a digest: changes to tracked files and untracked files' bytes.
state() {
  (
    cd "$src"
    git diff --binary
    git ls-files -z -o --exclude-standard -- . ':!orvo' | sort -z | xargs -0r sha1sum --
  ) | sha1sum
}
apply() { (cd "$src" && "$orvo" apply --steps patches >"$base/last.out" 2>&1); }

reset
started=$(date +%s%N)
expected_status=0
apply || expected_status=$?
took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
expected_state=$(state)
echo "reference run: exit status $expected_status in $took_ms ms"
(( took_ms > 0 )) || took_ms=1

converged=0 killed=0
for (( run = 1; run <= runs; run++ )); do
  reset
  delay_ms=$(( RANDOM * 32768 + RANDOM ))
  delay_ms=$(( delay_ms % took_ms ))
  # With job control on, the job is a process group of its own, led by orvo.
  set -m
  (cd "$src" && exec "$orvo" apply --steps patches >/dev/null 2>&1) &
  pid=$!
  set +m
  sleep "$(printf '%d.%03d' $(( delay_ms / 1000 )) $(( delay_ms % 1000 )))"
  if kill -KILL -- "-$pid" 2>/dev/null; then killed=$(( killed + 1 )); fi
  wait "$pid" 2>/dev/null || true
  # A child started in the very moment of the kill can outlive it for a
  # moment (and hold the workspace lock): the next run starts once the
  # whole group is gone, as after a kill from the terminal.
  while kill -0 -- "-$pid" 2>/dev/null; do sleep 0.01; done
  status=0
  apply || status=$?
  if [[ $status == "$expected_status" && $(state) == "$expected_state" && ! -e $journal ]]; then
    converged=$(( converged + 1 ))
  else
    echo "run $run (killed after $delay_ms ms): exit status $status, tree differs or journal left" >&2
    tail -n 3 "$base/last.out" >&2
  fi
done
echo "$converged of $runs runs converged ($killed killed while running)"
(( converged == runs ))
