#!/usr/bin/env bash
# Interrupts a writing command at random moments and checks that the next
# runs always end where an uninterrupted one does:
#
#   bench/kill_stress.sh [RUNS] [PATCHES] [FILES]
#
# RUNS defaults to 200, PATCHES to 300, FILES to 3000. KILL_COMMAND picks
# the command (default apply):
#   apply     `orvo apply --steps patches`, run again to the end
#   refresh   `orvo patch refresh` (clean merges and conflicts: the
#             workspace holds outdated patches); an unfinished refresh is
#             aborted with --abort, then the refresh runs again
#   rollback  `orvo patch rollback` over an applied tree, run again
# KILL_SIGNAL picks the signal (KILL, default, or INT: Ctrl-C to the
# whole group, which must end the run with status 130 or let it finish).
#
# The workspace comes from bench/make_workspace.sh (under $BENCH_DIR,
# default a fresh temporary directory). An uninterrupted run on the fresh
# tree gives the reference: its exit status and the state of the tree (the
# difference to HEAD, the content of every untracked file and of the
# catalogue). Each run then starts from the fresh tree, signals orvo's
# whole process group after a random delay within the reference run's
# duration, runs the recovery above to the end, and compares. The script
# prints one table row (command, signal, tries, held) and exits 1 unless
# every run held.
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
refresh_state=$src/orvo/.refresh-state.json
command=${KILL_COMMAND:-apply}
signal=${KILL_SIGNAL:-KILL}
case $command in
  apply) args=(apply --steps patches) ;;
  refresh) args=(patch refresh) ;;
  rollback) args=(patch rollback) ;;
  *) echo "unknown KILL_COMMAND $command (apply, refresh or rollback)" >&2; exit 2 ;;
esac
case $signal in KILL | INT) ;; *) echo "KILL_SIGNAL is KILL or INT" >&2; exit 2 ;; esac

# The catalogue as generated: a refresh rewrites patches in it.
[[ -f $base/catalogue.tar ]] || tar -C "$src/orvo" -cf "$base/catalogue.tar" patches

reset() {
  bash "$ws/bench/reset.sh"
  rm -rf "$src/orvo/patches" "$journal" "$refresh_state"
  find "$src" -name '*.rej' -delete
  tar -C "$src/orvo" -xf "$base/catalogue.tar"
  if [[ $command == rollback ]]; then
    (cd "$src" && "$orvo" apply --steps patches >/dev/null 2>&1) || true
  fi
}
# The tree as a digest: changes to tracked files, untracked files' bytes
# and the catalogue's.
state() {
  (
    cd "$src"
    git diff --binary
    git ls-files -z -o --exclude-standard -- . ':!orvo' | sort -z | xargs -0r sha1sum --
    find orvo/patches -type f -print0 | sort -z | xargs -0r sha1sum --
  ) | sha1sum
}
run_once() { (cd "$src" && "$orvo" "${args[@]}" >"$base/last.out" 2>&1); }
# What a user does after an interruption: finish what is on record, then
# run the command again.
recover() {
  if [[ -e $refresh_state ]]; then
    (cd "$src" && "$orvo" patch refresh --abort >>"$base/last.out" 2>&1) || return 99
  fi
  run_once
}

reset
started=$(date +%s%N)
expected_status=0
run_once || expected_status=$?
took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
expected_state=$(state)
echo "reference run of orvo ${args[*]}: exit status $expected_status in $took_ms ms"
(( took_ms > 0 )) || took_ms=1

converged=0 killed=0
for (( run = 1; run <= runs; run++ )); do
  reset
  delay_ms=$(( RANDOM * 32768 + RANDOM ))
  delay_ms=$(( delay_ms % took_ms ))
  # With job control on, the job is a process group of its own, led by orvo.
  set -m
  (cd "$src" && exec "$orvo" "${args[@]}" >"$base/cut.out" 2>&1) &
  pid=$!
  set +m
  sleep "$(printf '%d.%03d' $(( delay_ms / 1000 )) $(( delay_ms % 1000 )))"
  if kill "-$signal" -- "-$pid" 2>/dev/null; then killed=$(( killed + 1 )); fi
  cut_status=0
  wait "$pid" 2>/dev/null || cut_status=$?
  # A child started in the very moment of the kill can outlive it for a
  # moment (and hold the workspace lock): the next run starts once the
  # whole group is gone, as after a kill from the terminal.
  while kill -0 -- "-$pid" 2>/dev/null; do sleep 0.01; done
  # A Ctrl-C ends the run with 130 and one line, or comes after its end.
  cut_ok=1
  if [[ $signal == INT && $cut_status != 130 && $cut_status != "$expected_status" ]]; then cut_ok=0; fi
  status=0
  recover || status=$?
  if [[ $cut_ok == 1 && $status == "$expected_status" && $(state) == "$expected_state" && ! -e $journal ]]; then
    converged=$(( converged + 1 ))
  else
    echo "run $run (SIG$signal after $delay_ms ms, status $cut_status): exit status $status, tree differs or journal left" >&2
    tail -n 3 "$base/last.out" >&2
  fi
done
echo "| orvo ${args[*]} | SIG$signal | $runs | $converged |"
echo "$converged of $runs runs converged ($killed signalled while running)"
(( converged == runs ))
