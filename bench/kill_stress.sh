#!/usr/bin/env bash
# Interrupts writing commands at random moments and checks that what a user
# does next always ends where an uninterrupted run does, with nothing of the
# user's lost:
#
#   bench/kill_stress.sh [RUNS] [PATCHES] [FILES]
#
# RUNS (tries per probe) defaults to 20, PATCHES to 100, FILES to 1000.
# KILL_COMMAND picks the probes, a space-separated list (default: all of
# them), KILL_SIGNAL the signals (default "KILL INT"):
#
#   probe            the command cut short       what the user does next
#   apply            orvo apply                  the same again
#   rollback         orvo patch rollback         the same again
#   refresh          orvo patch refresh          --abort if a refresh waits,
#                    (merges that conflict)      then the refresh again
#   refresh-clean    orvo patch refresh          --continue if a refresh
#                    (merges that go cleanly)    waits, else the refresh again
#   continue         orvo patch refresh          the same again while a
#                    --continue (resolved)       refresh waits
#   abort            orvo patch refresh --abort  the same again while a
#                                                refresh waits
#   sync             orvo sync --version=V       the same again
#                    --force
#   upgrade          orvo upgrade V              `orvo upgrade --continue`
#                                                while an upgrade is on record,
#                                                else the upgrade again
#   override-revert  orvo override revert        the same again
#
# KILL is kill -9 of the run's whole process group; INT is Ctrl-C to it,
# which must end the run with status 130 (or come after its end).
#
# The workspace comes from bench/make_workspace.sh (under $BENCH_DIR,
# default a fresh temporary directory), with a few things added: a version
# file, overrides, a gclient that moves the version file, and the user's
# own files (an ignored note beside the sources, one named like a
# temporary file, a file in the tool's folder) and, where the command
# allows it, an edit of theirs to a tracked file. Each probe starts from a
# copy of its own starting tree. An uninterrupted run gives the reference:
# its exit status and the state of the tree (the difference to HEAD, the
# user's files, every file of the tool's folder, and any temporary file or
# git lock anywhere). Each try then starts from a fresh copy, signals the
# run after a random delay within the reference run's duration, waits for
# its whole process group to end, does what the user does next and
# compares. The script prints the table (probe, tries, held) and exits 1
# unless every row held.
set -euo pipefail

runs=${1:-20}
patches=${2:-100}
files=${3:-1000}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
bench_workspace "$files" "$patches" orvo-kill
export LC_ALL=C

probes=${KILL_COMMAND:-apply rollback refresh refresh-clean continue abort sync upgrade override-revert}
signals=${KILL_SIGNAL:-KILL INT}
version=141.0.7390.54
for signal in $signals; do
  case $signal in KILL | INT) ;; *) echo "KILL_SIGNAL is KILL and/or INT" >&2; exit 2 ;; esac
done

run_dir=$base/run
src=$run_dir/src
git_() { git -C "$1" -c user.email=bench@example.com -c user.name=Bench "${@:2}"; }

# --- starting trees -------------------------------------------------------

# The generated workspace with what every probe needs besides it.
common_start() {
  local s=$base/start-common
  [[ -d $s ]] && return
  cp -a "$ws" "$s.part"
  local t=$s.part/src
  mkdir -p "$t/chrome"
  printf 'MAJOR=140\nMINOR=0\nBUILD=7339\nPATCH=80\n' >"$t/chrome/VERSION"
  git_ "$t" add chrome/VERSION
  git_ "$t" commit -q -m version
  # A gclient that moves the checkout's version file, as a sync does; its
  # file is replaced whole, so a sync killed inside it leaves the old or
  # the new one.
  local tools=$t/orvo/third_party/depot_tools
  mkdir -p "$tools"
  printf '#!/bin/sh\nexit 0\n' >"$tools/gn"
  cat >"$tools/gclient" <<'EOF'
#!/bin/sh
for a do case "$a" in --revision=*) v=${a#--revision=} ;; esac; done
[ -n "$v" ] || exit 0
src=$(cd "$(dirname "$0")/../../.." && pwd)
set -- $(echo "$v" | tr . ' ')
printf 'MAJOR=%s\nMINOR=%s\nBUILD=%s\nPATCH=%s\n' "$1" "$2" "$3" "$4" >"$src/.git/VERSION.gclient"
mv "$src/.git/VERSION.gclient" "$src/chrome/VERSION"
EOF
  chmod +x "$tools/gn" "$tools/gclient"
  # Overrides: five tracked files replaced, one file brought.
  local f
  for f in $(git_ "$t" ls-files -- 'ui/*.h' | head -n 5) chrome/app/orvo_brand.txt; do
    mkdir -p "$t/orvo/overrides/$(dirname "$f")"
    printf 'orvo override of %s\n' "$f" >"$t/orvo/overrides/$f"
  done
  # The user's own files: nothing may touch them.
  printf 'my notes\n' >"$t/user_notes.txt"
  printf 'my backup\n' >"$t/chrome/.notes.tmp-backup"
  printf 'my todo\n' >"$t/orvo/user-todo.txt"
  printf '/user_notes.txt\n.notes.tmp-backup\n' >>"$t/.git/info/exclude"
  mv "$s.part" "$s"
}

in_start() { (cd "$1/src" && "$orvo" "${@:2}" >/dev/null 2>&1) || true; }

# start PROBE: makes $base/start-PROBE, the probe's starting tree.
start() {
  local s=$base/start-$1 t
  if [[ ! -d $s ]]; then
    common_start
    cp -a "$base/start-common" "$s.part"
    t=$s.part/src
    case $1 in
      apply | refresh | sync) ;;
      rollback) in_start "$s.part" apply ;;
      refresh-clean)
        # Upstream moved the line beside the one the outdated patches
        # change: three-way merges that go cleanly.
        while read -r f; do
          sed -i -e '5s/return 5 + 7; \/\/ upstream/return 5;/' -e '7s/return 7;/return 7 + 7; \/\/ upstream/' "$t/$f"
        done <"$ws/bench/outdated.txt"
        git_ "$t" add --pathspec-from-file="$ws/bench/outdated.txt"
        git_ "$t" commit -q -m "upstream moved on"
        ;;
      continue | abort)
        in_start "$s.part" patch refresh
        if [[ $1 == continue ]]; then
          # The user resolves every conflict, keeping the patch's side.
          while read -r f; do
            awk '/^<<<<<<< /{skip=1; next} /^=======$/{skip=0; next} /^>>>>>>> /{next} !skip' \
              "$t/$f" >"$t/$f.resolved" && mv "$t/$f.resolved" "$t/$f"
          done <"$ws/bench/outdated.txt"
        fi
        ;;
      upgrade)
        # An upgrade starts from a tree whose own edits are committed, with
        # the modifications applied.
        awk -F'\t' '$3 == "modified" { print $4 }' "$ws/bench/plan.tsv" >"$s.part/edited.txt"
        git_ "$t" add --pathspec-from-file="$s.part/edited.txt"
        git_ "$t" commit -q -m "local edits"
        in_start "$s.part" apply
        ;;
      override-revert)
        local target
        target=$(cd "$t/orvo/overrides" && find . -name '*.h' | sort | head -n 1)
        printf 'the user edit\n' >>"$t/$target"
        in_start "$s.part" override apply --force
        ;;
    esac
    mv "$s.part" "$s"
  fi
}

# --- one probe ------------------------------------------------------------

command_of() {
  case $1 in
    apply) echo apply ;;
    rollback) echo patch rollback ;;
    refresh | refresh-clean) echo patch refresh ;;
    continue) echo patch refresh --continue ;;
    abort) echo patch refresh --abort ;;
    sync) echo sync --version=$version --force ;;
    upgrade) echo upgrade $version ;;
    override-revert) echo override revert ;;
  esac
}

refresh_state=orvo/.refresh-state.json
upgrade_state=orvo/.upgrade-state.json

orvo_() { (cd "$src" && "$orvo" "$@" >>"$base/last.out" 2>&1); }

# What a user does after the run: finish what is on record, or run the
# command again.
recover() {
  local probe=$1
  : >"$base/last.out"
  case $probe in
    refresh)
      if [[ -e $src/$refresh_state ]]; then orvo_ patch refresh --abort || return 99; fi
      orvo_ patch refresh ;;
    refresh-clean)
      if [[ -e $src/$refresh_state ]]; then orvo_ patch refresh --continue; else orvo_ patch refresh; fi ;;
    continue | abort)
      # Finished already: nothing is on record and there is nothing to do.
      if [[ -e $src/$refresh_state ]]; then orvo_ $(command_of "$probe"); else return "$expected_status"; fi ;;
    upgrade)
      if [[ -e $src/$upgrade_state ]]; then orvo_ upgrade --continue; else orvo_ upgrade $version; fi ;;
    *) orvo_ $(command_of "$probe") ;;
  esac
}

# The tree as a digest: changes to tracked files (git's index included),
# untracked files' bytes, the user's ignored files, every file of the
# tool's folder, and the names of temporary files and git locks anywhere.
state() {
  (
    cd "$src"
    git diff --binary HEAD
    git ls-files -z -o --exclude-standard | sort -z | xargs -0r sha1sum --
    sha1sum user_notes.txt chrome/.notes.tmp-backup 2>&1
    find orvo -type f ! -path 'orvo/third_party/*' -print0 | sort -z | xargs -0r sha1sum --
    find . -name '*.orvo-tmp-*' -o -name '*.lock' | sort
  ) | sha1sum
}

fresh() { rm -rf "$run_dir"; cp -a "$1" "$run_dir"; }

# probe PROBE SIGNAL: one table row.
probe() {
  local name=$1 signal=$2 from args took_ms started held=0 signalled=0 run delay_ms pid cut_status status
  start "$name" >&2
  from=$base/start-$name
  read -r -a args <<<"$(command_of "$name")"
  fresh "$from"
  started=$(date +%s%N)
  expected_status=0
  (cd "$src" && "$orvo" "${args[@]}" >"$base/reference.out" 2>&1) || expected_status=$?
  took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  (( took_ms > 0 )) || took_ms=1
  expected_state=$(state)
  echo "reference run of orvo ${args[*]} ($name): exit status $expected_status in $took_ms ms" >&2

  for (( run = 1; run <= runs; run++ )); do
    fresh "$from"
    delay_ms=$(( (RANDOM * 32768 + RANDOM) % took_ms ))
    # With job control on, the job is a process group of its own, led by orvo.
    set -m
    (cd "$src" && exec "$orvo" "${args[@]}" >"$base/cut.out" 2>&1) &
    pid=$!
    set +m
    sleep "$(printf '%d.%03d' $(( delay_ms / 1000 )) $(( delay_ms % 1000 )))"
    if kill "-$signal" -- "-$pid" 2>/dev/null; then signalled=$(( signalled + 1 )); fi
    cut_status=0
    wait "$pid" 2>/dev/null || cut_status=$?
    # A child started in the very moment of the kill can outlive it for a
    # moment (and hold the workspace lock): the user goes on once the
    # whole group is gone, as after a kill from the terminal.
    while kill -0 -- "-$pid" 2>/dev/null; do sleep 0.01; done
    # A Ctrl-C ends the run with 130 and one line, or comes after its end.
    local cut_ok=1
    if [[ $signal == INT && $cut_status != 130 && $cut_status != "$expected_status" ]]; then cut_ok=0; fi
    status=0
    recover "$name" || status=$?
    if [[ $cut_ok == 1 && $status == "$expected_status" && $(state) == "$expected_state" ]]; then
      held=$(( held + 1 ))
    else
      {
        echo "$name run $run (SIG$signal after $delay_ms ms, status $cut_status): then exit status $status" \
          "(expected $expected_status), tree $([[ $(state) == "$expected_state" ]] && echo same || echo differs)"
        tail -n 4 "$base/cut.out" | sed 's/^/  cut: /'
        tail -n 4 "$base/last.out" | sed 's/^/  next: /'
      } >&2
      if [[ -n ${KILL_KEEP:-} ]]; then cp -a "$run_dir" "$base/failed-$name-$signal-$run"; fi
    fi
  done
  echo "| orvo ${args[*]} ($name) | SIG$signal | $runs | $held |"
  echo "$name SIG$signal: $held of $runs held ($signalled signalled while running)" >&2
  [[ $held == "$runs" ]]
}

echo "| probe | signal | tries | held |"
echo "|---|---|---|---|"
failed=0
for name in $probes; do
  case $name in
    apply | rollback | refresh | refresh-clean | continue | abort | sync | upgrade | override-revert) ;;
    *) echo "unknown probe $name" >&2; exit 2 ;;
  esac
  for signal in $signals; do
    probe "$name" "$signal" || failed=1
  done
done
exit "$failed"
