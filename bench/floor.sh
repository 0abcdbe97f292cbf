#!/usr/bin/env bash
# The floor of the per-patch algorithm: exactly the git runs that judging
# and applying the catalogue one patch at a time asks for, and nothing else
# (no catalogue reading, no output). The benchmark times it beside orvo.
#
#   bench/floor.sh status|apply WORKSPACE [PLATFORM]
#
# status: one listing of modified files, then per patch one difference
#         query on its target (none when the target is missing) and one
#         reverse or forward check.
# apply:  per patch for PLATFORM (default linux): reverse check, forward
#         check, then for a patch to apply the target query, the forward
#         check again and `git apply`; stops where orvo would stop.
#
# With FLOOR_RUNS set to a file name, the number of git runs made is
# written there as the driver ends.
set -uo pipefail

mode=${1:?usage: floor.sh status|apply WORKSPACE [PLATFORM]}
ws=${2:?usage: floor.sh status|apply WORKSPACE [PLATFORM]}
platform=${3:-linux}
src=$ws/src
list=$ws/bench/patches.tsv
cd "$src" || exit 1

runs=0
git() { runs=$((runs + 1)); command git "$@"; }
[[ -n ${FLOOR_RUNS:-} ]] && trap 'echo "$runs" >"$FLOOR_RUNS"' EXIT

case $mode in
  status)
    git diff --name-only --diff-filter=M >/dev/null
    while IFS=$'\t' read -r _ patch target; do
      [[ -e $src/$target ]] || continue
      if git diff --quiet "$src/$target" >/dev/null 2>&1; then
        git apply --check "$patch" >/dev/null 2>&1
      else
        git apply --check --reverse "$patch" >/dev/null 2>&1
      fi
    done <"$list"
    ;;
  apply)
    case $platform in darwin) dir=macOS ;; *) dir=$platform ;; esac
    while IFS=$'\t' read -r where patch target; do
      [[ $where == all || $where == "$dir" ]] || continue
      git apply --check --reverse "$patch" >/dev/null 2>&1 && continue
      git apply --check "$patch" >/dev/null 2>&1 || continue
      git diff --quiet "$src/$target" >/dev/null 2>&1 || exit 1
      git apply --check "$patch" >/dev/null 2>&1 || exit 1
      git apply "$patch" || exit 1
    done <"$list"
    ;;
  *)
    echo "unknown mode: $mode" >&2
    exit 2
    ;;
esac
