#!/usr/bin/env bash
# The one-question-per-run algorithm: exactly the git runs that judging and
# applying the catalogue one patch at a time asks for, and nothing else
# (no catalogue reading, no output). The benchmarks time it beside orvo.
#
#   bench/per_patch.sh status|apply WORKSPACE [PLATFORM]
#
# A patch is judged as orvo judges it: a missing target by the forward
# check, then the reverse one; a target that differs from git's index by
# the reverse check; an unchanged one by the forward check, then the
# reverse one when that fails.
#
# status: one listing of the changed files, then the questions above for
#         every patch.
# apply:  the questions above for every patch for PLATFORM (default
#         linux), then `git apply` for a patch that is not applied; stops
#         where orvo stops (a target with changes of its own, a failed
#         application).
#
# With RUNS_FILE set to a file name, the number of git runs made is
# written there as the driver ends; with APPLIED_FILE, the patches it
# applied, one a line.
set -uo pipefail

mode=${1:?usage: per_patch.sh status|apply WORKSPACE [PLATFORM]}
ws=${2:?usage: per_patch.sh status|apply WORKSPACE [PLATFORM]}
platform=${3:-linux}
src=$ws/src
list=$ws/bench/patches.tsv
cd "$src" || exit 1

runs=0
git() { runs=$((runs + 1)); command git "$@"; }
[[ -n ${RUNS_FILE:-} ]] && trap 'echo "$runs" >"$RUNS_FILE"' EXIT
[[ -n ${APPLIED_FILE:-} ]] && : >"$APPLIED_FILE"

# judge PATCH TARGET: sets state to applied, not_applied, outdated,
# modified or missing (no subshell: the runs are counted here).
judge() {
  local patch=$1 target=$src/$2
  if [[ -e $target ]]; then
    if ! git diff --quiet -- "$target" >/dev/null 2>&1; then
      git apply --check --reverse "$patch" >/dev/null 2>&1 && state=applied || state=modified
      return
    fi
    git apply --check "$patch" >/dev/null 2>&1 && { state=not_applied; return; }
    git apply --check --reverse "$patch" >/dev/null 2>&1 && state=applied || state=outdated
    return
  fi
  git apply --check "$patch" >/dev/null 2>&1 && { state=not_applied; return; }
  git apply --check --reverse "$patch" >/dev/null 2>&1 && state=applied || state=missing
}

case $mode in
  status)
    git diff --name-only --diff-filter=MD >/dev/null
    while IFS=$'\t' read -r _ patch target; do
      judge "$patch" "$target"
    done <"$list"
    ;;
  apply)
    case $platform in darwin) dir=macOS ;; *) dir=$platform ;; esac
    while IFS=$'\t' read -r where patch target; do
      [[ $where == all || $where == "$dir" ]] || continue
      judge "$patch" "$target"
      case $state in
        modified) exit 1 ;;
        not_applied)
          git apply "$patch" || exit 1
          [[ -n ${APPLIED_FILE:-} ]] && echo "$patch" >>"$APPLIED_FILE"
          ;;
      esac
    done <"$list"
    ;;
  *)
    echo "unknown mode: $mode" >&2
    exit 2
    ;;
esac
