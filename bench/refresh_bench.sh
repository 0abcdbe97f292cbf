#!/usr/bin/env bash
# Times `orvo patch refresh` after an upgrade moved lines near the changes
# of many patches (not a test; takes a minute or two):
#
#   bench/refresh_bench.sh [ORVO] [FILES] [PATCHES] [OUTDATED]
#
# Builds the synthetic workspace of bench/make_workspace.sh (FILES files,
# default 100000; PATCHES patches, default 500), puts its tree back to the
# committed state, then commits an "upstream" change three lines below the
# line each of OUTDATED (default 100) patches for every platform rewrites:
# those patches no longer apply, and git's three-way merge takes them
# cleanly. It then times, each from that same state:
#   dry run    orvo patch refresh --dry-run over the whole catalogue
#   named      orvo patch refresh with the OUTDATED patch files named
#   catalogue  orvo patch refresh over the whole catalogue (the workspace's
#              own outdated patches, which change the very line upstream
#              changed, end as conflicts there)
# and prints each run's time, git runs and summary line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
orvo=$(realpath "${1:-$here/../build/orvo}")
files=${2:-100000}
patches=${3:-500}
outdated=${4:-100}

work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-refresh-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bash "$here/make_workspace.sh" "$work/ws" "$files" "$patches" >/dev/null
src=$work/ws/src
meta=$work/ws/bench

# Counting git: every run orvo makes leaves a line behind.
real_git=$(command -v git)
mkdir -p "$work/bin"
cat >"$work/bin/git" <<EOF
#!/bin/sh
echo run >>"$work/git-runs"
exec "$real_git" "\$@"
EOF
chmod +x "$work/bin/git"

git -C "$src" checkout -q -- .
git -C "$src" clean -qfd -e orvo
# awk stops by itself: `| head` would end it by SIGPIPE, which pipefail
# turns into the script's exit status.
awk -F'\t' -v n="$outdated" '$2 == "all" && $3 == "clean" && taken < n { print $4; taken++ }' \
  "$meta/plan.tsv" >"$work/moved.txt"
while read -r target; do
  sed -i '8s/return 8;/return 8 + 7; \/\/ upstream moved on/' "$src/$target"
done <"$work/moved.txt"
git -C "$src" add --pathspec-from-file="$work/moved.txt"
git -C "$src" commit -q -m "upstream moves lines near the patches"
mapfile -t named < <(while read -r t; do echo "$src/orvo/patches/${t//\//_}.patch"; done <"$work/moved.txt")

cp -a "$src/orvo/patches" "$work/patches.orig"
reset() {
  git -C "$src" checkout -q -- .
  rm -rf "$src/orvo/patches" "$src/orvo/.refresh-state.json"
  cp -a "$work/patches.orig" "$src/orvo/patches"
}

printf '%-10s %8s %9s  %s\n' run seconds "git runs" summary
timed() {  # label args...
  local label=$1 start end summary
  shift
  reset
  : >"$work/git-runs"
  start=$(date +%s.%N)
  (cd "$src" && PATH="$work/bin:$PATH" "$orvo" patch refresh "$@" >"$work/out" 2>&1) || true
  end=$(date +%s.%N)
  summary=$(grep '^📋' "$work/out" || tail -n 1 "$work/out")
  printf '%-10s %8.3f %9d  %s\n' "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
    "$(wc -l <"$work/git-runs")" "$summary"
}
timed "dry run" --dry-run
timed named "${named[@]}"
timed catalogue
