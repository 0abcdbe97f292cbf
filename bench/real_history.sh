#!/usr/bin/env bash
# Times orvo's patch judgements beside the per-patch git runs
# (bench/floor.sh) on real history: catalogues of per-file patches made
# with `git diff A B -- FILE` between releases of a real project, judged on
# checkouts of its release tags.
#
#   bench/real_history.sh [BUNDLE]
#
# BUNDLE defaults to ../shared/data/curl-history.bundle beside the
# repository (four consecutive releases, one tagged commit each). The orvo
# binary is $ORVO, else build/orvo; the workspaces are made under
# $BENCH_DIR (default: a fresh temporary directory). Each timing is the
# best of $REPEAT runs (default 3; one for a run over 3 s), each from a
# freshly reset tree.
#
# Catalogues, from the first release R0 to the third R2:
#   full     every changed file: modified, new, deleted and renamed files;
#            one target in ten for linux only, one in twenty each for
#            windows and macOS (so a linux run passes over a tenth)
#   md       the modified and deleted files only
#   stacked  two real patches on each of a share of the modified files:
#            R0 to R1 in the catalogue's own folder, R1 to R2 in linux/
# Workspaces:
#   fresh    R0, full catalogue (an apply stops at the first new file)
#   md       R0, md catalogue (an apply runs through)
#   last     R2, full catalogue (nearly everything applied)
#   between  R1, full catalogue
#   edited   R0 with local edits to one modified target in fifteen, md
#   stacked  R0, stacked catalogue
# Commands: `orvo patch status`, and `orvo apply --steps patches` twice
# (once, then again on the tree it left), each beside the per-patch runs
# of the same command, with the git runs of both. Every row also checks
# that the two leave the same tree.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle=${1:-$here/../../shared/data/curl-history.bundle}
[[ -f $bundle ]] || { echo "no bundle at $bundle" >&2; exit 1; }
bundle=$(cd "$(dirname "$bundle")" && pwd)/$(basename "$bundle")
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
repeat=${REPEAT:-3}
base=${BENCH_DIR:-$(mktemp -d /tmp/orvo-real.XXXXXX)}
export LC_ALL=C

mapfile -t tags < <(git ls-remote --tags "$bundle" | sed 's#.*refs/tags/##; /\^{}$/d' | sort -V)
(( ${#tags[@]} >= 3 )) || { echo "the bundle needs three tagged releases" >&2; exit 1; }
r0=${tags[0]} r1=${tags[1]} r2=${tags[2]}

# --- catalogues ---------------------------------------------------------------
ref=$base/ref
[[ -d $ref ]] || git clone -q "$bundle" "$ref"

# The folder of a target: one in ten linux, one in twenty windows or macOS.
folder() {
  local h
  h=$(printf '%s' "$1" | cksum | cut -d' ' -f1)
  case $(( h % 20 )) in
    0 | 1) echo linux ;;
    2) echo windows ;;
    3) echo macOS ;;
    *) echo "" ;;
  esac
}
# patch FROM TO DIR PATHS...: one per-file patch into DIR, named as the
# authoring convention names it after its first path.
patch_() {
  local from=$1 to=$2 dir=$3
  shift 3
  mkdir -p "$dir"
  git -C "$ref" diff -M "$from" "$to" -- "$@" >"$dir/${1//\//_}.patch"
}
make_catalogues() {
  local cat=$base/catalogues
  [[ -d $cat ]] && return
  local status a b f
  while IFS=$'\t' read -r status a b; do
    f=$(folder "$a")
    case $status in
      R*) patch_ "$r0" "$r2" "$cat/full/patches/$f" "$a" "$b" ;;
      A) patch_ "$r0" "$r2" "$cat/full/patches/$f" "$a" ;;
      M | D)
        patch_ "$r0" "$r2" "$cat/full/patches/$f" "$a"
        patch_ "$r0" "$r2" "$cat/md/patches/$f" "$a"
        ;;
    esac
  done < <(git -C "$ref" diff --name-status -M "$r0" "$r2")
  # Stacked: files changed in both steps, one in four of them.
  local n=0
  while read -r a; do
    (( n++ % 4 == 0 )) || continue
    patch_ "$r0" "$r1" "$cat/stacked/patches" "$a"
    patch_ "$r1" "$r2" "$cat/stacked/patches/linux" "$a"
  done < <(comm -12 <(git -C "$ref" diff --name-only --diff-filter=M "$r0" "$r1" | sort) \
    <(git -C "$ref" diff --name-only --diff-filter=M "$r1" "$r2" | sort))
}

# The patches of a catalogue in catalogue order, as the per-patch driver
# reads them: folder, patch path, target (the first name of its header
# lines, as the catalogue reads it).
tsv() {
  local patchdir=$1 sub f p t
  for sub in "" windows linux macOS; do
    [[ -d $patchdir/$sub ]] || continue
    # Names with a leading dot are patches too.
    for f in $(cd "$patchdir/$sub" && ls -1A | grep '\.patch$' | sort); do
      p=$patchdir/${sub:+$sub/}$f
      t=$(awk '/^(\+\+\+|---) / && $2 != "/dev/null" { sub(/^[ab]\//, "", $2); print $2; exit }' "$p")
      printf '%s\t%s\t%s\n' "${sub:-all}" "$p" "$t"
    done
  done
}

# make_ws NAME TAG CATALOGUE [EDIT]: a workspace whose tree starts at TAG.
make_ws() {
  local ws=$base/ws-$1 tag=$2 catalogue=$3 edit=${4:-}
  [[ -f $ws/bench/reset.sh ]] && return
  rm -rf "$ws"
  mkdir -p "$ws/bench"
  git clone -q "$bundle" "$ws/src"
  git -C "$ws/src" -c advice.detachedHead=false checkout -q "$tag"
  # orvo finds the source directory by a BUILD.gn and a chrome/ beside
  # each other; git is told to ignore them, as it ignores orvo/.
  printf '/orvo/\n/BUILD.gn\n/chrome/\n' >>"$ws/src/.git/info/exclude"
  touch "$ws/src/BUILD.gn"
  mkdir -p "$ws/src/chrome"
  printf 'solutions = []\n' >"$ws/.gclient"
  mkdir -p "$ws/src/orvo"
  cp -r "$base/catalogues/$catalogue/patches" "$ws/src/orvo/patches"
  printf 'project:\n  name: orvo-real\n' >"$ws/src/orvo/orvo.yaml"
  tsv "$ws/src/orvo/patches" >"$ws/bench/patches.tsv"
  {
    echo '#!/usr/bin/env bash'
    echo 'set -euo pipefail'
    echo "cd '$ws/src'"
    echo "git reset -q --hard '$tag' && git clean -fdq"
    if [[ -n $edit ]]; then
      # A local edit at the end of one modified target in fifteen.
      echo "awk -F'\t' '\$3 != \"\" && NR % 15 == 0 { print \$3 }' '$ws/bench/patches.tsv' |"
      echo '  while read -r t; do [[ -f $t ]] && echo "/* local edit */" >>"$t"; done'
    fi
    echo 'git status --porcelain >/dev/null'
  } >"$ws/bench/reset.sh"
  chmod +x "$ws/bench/reset.sh"
}

# --- instrumentation ----------------------------------------------------------
wrapdir=$(mktemp -d)
trap 'rm -rf "$wrapdir"' EXIT
bench_counting_git "$wrapdir"

now_ns() { date +%s%N; }
tree_state() { (cd "$1" && git status --porcelain && git diff) | md5sum | cut -c1-8; }

# measure WS "prep" "command...": best wall ms of REPEAT runs of the
# command, each after the reset and `prep` (run untimed), then its git
# runs (the per-patch driver counts its own; orvo is run once more behind
# a counting git). Prints "ms runs tree".
measure() {
  local ws=$1 prep=$2
  shift 2
  local best=0 i s e ms runs tree
  for (( i = 0; i < repeat; i++ )); do
    bash "$ws/bench/reset.sh"
    (cd "$ws/src" && eval "$prep") >/dev/null 2>&1 || true
    s=$(now_ns)
    (cd "$ws/src" && FLOOR_RUNS=$wrapdir/floor_runs "$@" >/dev/null 2>&1) || true
    e=$(now_ns)
    ms=$(( (e - s) / 1000000 ))
    (( best == 0 || ms < best )) && best=$ms
    # Runs of seconds vary by far less than they take.
    (( ms > 3000 )) && break
  done
  tree=$(tree_state "$ws/src")
  if [[ $1 == bash ]]; then
    runs=$(cat "$wrapdir/floor_runs")
  else
    bash "$ws/bench/reset.sh"
    (cd "$ws/src" && eval "$prep") >/dev/null 2>&1 || true
    : >"$wrapdir/runs"
    (cd "$ws/src" && PATH="$wrapdir:$PATH" GIT_RUN_LOG=$wrapdir/runs "$@" >/dev/null 2>&1) || true
    runs=$(wc -l <"$wrapdir/runs")
  fi
  echo "$best $runs $tree"
}

rows=()
row() {  # label floor-result orvo-result
  local label=$1 fms fruns ftree oms oruns otree same
  read -r fms fruns ftree <<<"$2"
  read -r oms oruns otree <<<"$3"
  same=same
  [[ $ftree == "$otree" ]] || same=DIFFERENT
  rows+=("$(printf '%-28s %9.3f %9.3f %8.2fx %7d %7d  %s' "$label" "$(bc <<<"scale=3; $fms/1000")" \
    "$(bc <<<"scale=3; $oms/1000")" "$(bc <<<"scale=2; $fms/($oms+0.001)")" "$fruns" "$oruns" "$same")")
}

echo "building catalogues and workspaces in $base ..."
make_catalogues
make_ws fresh "$r0" full
make_ws md "$r0" md
make_ws last "$r2" full
make_ws between "$r1" full
make_ws edited "$r0" md edit
make_ws stacked "$r0" stacked

[[ -n ${PREPARE_ONLY:-} ]] && exit 0

floor=$here/floor.sh
for name in ${WORKSPACES:-fresh md last between edited stacked}; do
  ws=$base/ws-$name
  n=$(wc -l <"$ws/bench/patches.tsv")
  echo "timing $name ($n patches) ..."
  row "$name: patch status" \
    "$(measure "$ws" : bash "$floor" status "$ws")" \
    "$(measure "$ws" : "$orvo" patch status)"
  row "$name: apply" \
    "$(measure "$ws" : bash "$floor" apply "$ws")" \
    "$(measure "$ws" : "$orvo" apply --steps patches)"
  # Both start from the tree one orvo run leaves (the row above shows it
  # is the tree the per-patch runs leave).
  row "$name: apply again" \
    "$(measure "$ws" "'$orvo' apply --steps patches" bash "$floor" apply "$ws")" \
    "$(measure "$ws" "'$orvo' apply --steps patches" "$orvo" apply --steps patches)"
done

echo
echo "$r0 .. $r2, $(nproc) cores, $(git --version), best of $repeat"
printf '%-28s %9s %9s %9s %7s %7s  %s\n' command "per-patch" "orvo s" ratio "git pp" "git orvo" tree
for r in "${rows[@]}"; do echo "$r"; done
echo "(per-patch: bench/floor.sh, the git runs of the per-patch algorithm and nothing else; ratio: per-patch/orvo; git pp, git orvo: git runs of one run of each; tree: whether both left the same tree)"
