#!/usr/bin/env bash
# Times `orvo upgrade` on the synthetic workspace of bench/make_workspace.sh
# (not a test; a few minutes):
#
#   ORVO=build-rel/orvo bench/upgrade_bench.sh [FILES] [PATCHES] [OUTDATED] [CHANGED]
#
# The tree is put back to its committed state and tagged as the pinned
# version, 140.0.7339.80, and the catalogue keeps the patches that apply
# there. A second version, 141.0.1.0, changes CHANGED files (default 2000):
# OUTDATED of them (default 100) three lines below the line a patch for
# every platform or for linux rewrites (those patches no longer apply and
# merge cleanly), the rest at their end. gclient is a stand-in that checks
# the version's tag out. With the modifications applied at the first
# version, it times:
#   no-op      orvo upgrade 140.0.7339.80 (the version checked out)
#   upgrade    orvo upgrade 141.0.1.0, and within it the refresh step
# and counts the files under src/ (the tool's folder and git's left out)
# whose modification time the upgrade changed.
#
# Targets on 2 cores: refresh step within 5 s, whole upgrade within 10 s,
# no-op within 1 s. Exits with status 1 when one is missed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
files=${1:-100000}
patches=${2:-500}
outdated=${3:-100}
changed=${4:-2000}

# The workspace is changed for good: always a fresh one.
work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-upgrade-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "generating $files files and $patches patches ..."
bash "$here/make_workspace.sh" "$work/ws" "$files" "$patches" >/dev/null
src=$work/ws/src
meta=$work/ws/bench
export LC_ALL=C

git -C "$src" checkout -q -- .
git -C "$src" clean -qfd -e orvo
# The patches the workspace keeps out of line on purpose (made outdated by
# its own upstream commit, or stopped by local edits) are no part of this
# story.
awk -F'\t' '$3 == "outdated" || $3 == "modified" { print $2 "\t" $4 }' "$meta/plan.tsv" |
  while IFS=$'\t' read -r platform target; do
    name=${target//\//_}.patch
    if [[ $platform == all ]]; then rm -f "$src/orvo/patches/$name"; else rm -f "$src/orvo/patches/$platform/$name"; fi
  done
git -C "$src" tag 140.0.7339.80

depot=$src/orvo/third_party/depot_tools
mkdir -p "$depot"
printf '#!/bin/sh\nexit 0\n' >"$depot/gn"
cat >"$depot/gclient" <<EOF
#!/bin/sh
for a do case "\$a" in --revision=*) exec git -C "$src" checkout -q "\${a#--revision=}";; esac; done
exit 1
EOF
chmod +x "$depot/gn" "$depot/gclient"

# The next version: OUTDATED targets of patches for every platform or for
# linux moved near their change, other files touched at their end.
awk -F'\t' -v n="$outdated" '($2 == "all" || $2 == "linux") && $3 == "clean" && taken < n { print $4; taken++ }' \
  "$meta/plan.tsv" >"$work/near.txt"
cut -f4 "$meta/plan.tsv" | sort -u >"$work/targets.txt"
sort "$meta/files.txt" | comm -23 - "$work/targets.txt" |
  awk -v n="$((changed - $(wc -l <"$work/near.txt")))" 'NR % 7 == 3 && taken < n { print; taken++ }' >"$work/far.txt"
(cd "$src" && xargs -a "$work/near.txt" -d '\n' sed -i '8s/return 8;/return 8 + 7; \/\/ upstream moved on/')
(cd "$src" && xargs -a "$work/far.txt" -d '\n' sed -i '$a\// upstream touched this')
git -C "$src" commit -q -a -m "the next version"
git -C "$src" tag 141.0.1.0
git -C "$src" checkout -q 140.0.7339.80
(cd "$src" && "$orvo" apply -q)
echo "next version changes $(git -C "$src" diff --name-only 140.0.7339.80 141.0.1.0 | wc -l) files," \
  "$(wc -l <"$work/near.txt") of them under patches"

missed=0
check() {  # label seconds limit
  local verdict=ok
  if awk -v s="$2" -v l="$3" 'BEGIN { exit !(s > l) }'; then verdict="MISSED (limit $3 s)"; missed=1; fi
  printf '%-14s %8.3f s  %s\n' "$1" "$2" "$verdict"
}
now() { date +%s.%N; }

start=$(now)
(cd "$src" && "$orvo" upgrade 140.0.7339.80 >"$work/noop.out")
check "no-op" "$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')" 1
grep -q 'Already at target version' "$work/noop.out" || { echo "the no-op upgrade did something" >&2; exit 1; }

# Whatever the apply above wrote is older than the mark.
sleep 1
touch "$work/before"
start=$(now)
status=0
# Each line stamped as it comes, to find where the refresh step began.
(cd "$src" && "$orvo" upgrade 141.0.1.0 2>&1) | while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done \
  >"$work/upgrade.out" || status=$?
end=$(now)
refresh_start=$(awk '/Step [0-9]+\/[0-9]+: Refresh/ { print $1; exit }' "$work/upgrade.out")
check "upgrade" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" 10
check "refresh step" "$(awk -v a="${refresh_start:-$end}" -v b="$end" 'BEGIN { print b - a }')" 5
if ! grep -q 'Upgrade completed' "$work/upgrade.out"; then
  echo "the upgrade did not complete:" >&2
  tail -n 20 "$work/upgrade.out" | cut -d' ' -f2- >&2
  missed=1
fi
# Each step's share: from its heading to the next one (or the end).
awk -v end="$end" '/▶️  Step [0-9]+\/[0-9]+:/ { if (name != "") printf "  %-44s %7.3f s\n", name, $1 - at
    at = $1; name = $0; sub(/^[^ ]+ +▶️  /, "", name) }
  END { if (name != "") printf "  %-44s %7.3f s\n", name, end - at }' "$work/upgrade.out"
grep '📋' "$work/upgrade.out" | cut -d' ' -f2- || true
retimed=$(cd "$src" && find . \( -path ./orvo -o -path ./.git \) -prune -o -type f -newer "$work/before" -print | wc -l)
echo "files under src/ with a new time: $retimed (the version changed $changed)"
exit "$missed"
