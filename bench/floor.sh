#!/usr/bin/env bash
# The floor: the fewest git runs that can answer what orvo is asked, with
# nothing else around them. One listing of the tree's differences, one
# forward and one reverse check over all the patches (git checks each file
# on its own and, told to go on, names each that fails); for an apply, one
# `git apply` of the patches the per-patch runs applied.
#
#   bench/floor.sh status|apply WORKSPACE [PLATFORM]
#
# apply takes the patches to apply from $APPLIED_FILE (one a line, as
# bench/per_patch.sh writes it). With RUNS_FILE set, the number of git runs
# made is written there.
set -uo pipefail

mode=${1:?usage: floor.sh status|apply WORKSPACE [PLATFORM]}
ws=${2:?usage: floor.sh status|apply WORKSPACE [PLATFORM]}
platform=${3:-linux}
src=$ws/src
list=$ws/bench/patches.tsv
cd "$src" || exit 1

case $platform in darwin) dir=macOS ;; *) dir=$platform ;; esac
patches=()
while IFS=$'\t' read -r where patch _; do
  [[ $mode == status || $where == all || $where == "$dir" ]] && patches+=("$patch")
done <"$list"

runs=3
git diff --name-status >/dev/null 2>&1
git apply --check --reject -v "${patches[@]}" >/dev/null 2>&1
git apply --check --reject -v --reverse "${patches[@]}" >/dev/null 2>&1
if [[ $mode == apply && -s ${APPLIED_FILE:-/dev/null} ]]; then
  mapfile -t applied <"$APPLIED_FILE"
  git apply "${applied[@]}" >/dev/null 2>&1
  runs=4
fi
[[ -n ${RUNS_FILE:-} ]] && echo "$runs" >"$RUNS_FILE"
exit 0
