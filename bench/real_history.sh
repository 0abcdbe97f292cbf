#!/usr/bin/env bash
# Times orvo's patch judgements on real history, beside the
# one-question-per-run algorithm (bench/per_patch.sh) and the floor
# (bench/floor.sh: the fewest git runs that can answer): catalogues of
# per-file patches made with `git diff A B -- FILE` between releases of a
# real project, judged on checkouts of its release tags. Fails when a
# target is missed.
#
#   bench/real_history.sh [BUNDLE]
#
# BUNDLE defaults to ../shared/data/curl-history.bundle beside the
# repository (four consecutive releases, one tagged commit each). The orvo
# binary is $ORVO, else build/orvo; the workspaces are made under
# $BENCH_DIR (default: a fresh temporary directory). Each orvo timing is
# the best of $REPEAT runs (default 3), each from a freshly reset tree; the
# per-patch runs and the floor are timed once when they take over 3 s.
#
# Catalogues, from the first release R0 to the third R2:
#   full     every changed file: modified, new, deleted and renamed files;
#            one target in ten for linux only, one in twenty each for
#            windows and macOS (so a linux run passes over a tenth)
#   md       the modified and deleted files only
#   stacked  two real patches on each of a share of the modified files:
#            R0 to R1 in the catalogue's own folder, R1 to R2 in linux/
#   large    the same, on the 60 files changed in both steps whose patches
#            have the most hunks
# Workspaces:
#   fresh    R0, full catalogue
#   md       R0, md catalogue
#   last     R2, full catalogue (nearly everything applied)
#   between  R1, full catalogue
#   edited   R0 with local edits to one modified target in fifteen, md
#   stacked  R0, stacked catalogue
#   large    R0, large catalogue
# Commands: `orvo patch status`, and `orvo apply --steps patches` twice
# (once, then again on the tree it left).
#
# Targets: orvo is never slower than the per-patch runs (best times), and
# leaves the tree they leave. Exit status 1 when any is missed.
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
  local both
  both=$(comm -12 <(git -C "$ref" diff --name-only --diff-filter=M "$r0" "$r1" | sort) \
    <(git -C "$ref" diff --name-only --diff-filter=M "$r1" "$r2" | sort))
  # Stacked: files changed in both steps, one in four of them.
  local n=0
  while read -r a; do
    (( n++ % 4 == 0 )) || continue
    patch_ "$r0" "$r1" "$cat/stacked/patches" "$a"
    patch_ "$r1" "$r2" "$cat/stacked/patches/linux" "$a"
  done <<<"$both"
  # Large: the 60 files changed in both steps with the most hunks.
  while read -r _ a; do
    patch_ "$r0" "$r1" "$cat/large/patches" "$a"
    patch_ "$r1" "$r2" "$cat/large/patches/linux" "$a"
  done < <(while read -r a; do
    printf '%d %s\n' "$(git -C "$ref" diff "$r0" "$r2" -- "$a" | grep -c '^@@')" "$a"
  done <<<"$both" | sort -rn | head -60)
}

# The patches of a catalogue in catalogue order, as the per-patch driver
# reads them: folder, patch path, target (the first name of its header
# lines, as the catalogue reads it: the "--- "/"+++ " names, else the
# name a pure rename renames from, else the first of git's header line).
tsv() {
  local patchdir=$1 sub f p t
  for sub in "" windows linux macOS; do
    [[ -d $patchdir/$sub ]] || continue
    # Names with a leading dot are patches too.
    for f in $(cd "$patchdir/$sub" && ls -1A | grep '\.patch$' | sort); do
      p=$patchdir/${sub:+$sub/}$f
      t=$(awk '/^(\+\+\+|---) / && $2 != "/dev/null" { sub(/^[ab]\//, "", $2); print $2; found = 1; exit }
        /^diff --git a\// && git == "" { git = substr($3, 3) }
        /^rename from / && from == "" { from = substr($0, 13) }
        END { if (!found) print (from != "" ? from : git) }' "$p")
      printf '%s\t%s\t%s\n' "${sub:-all}" "$p" "$t"
    done
  done
}

# make_ws NAME TAG CATALOGUE [EDIT]: a workspace whose tree starts at TAG.
make_ws() {
  local ws=$base/ws-$1 tag=$2 catalogue=$3 edit=${4:-}
  # A workspace made before is reused; its list is read again.
  if [[ -f $ws/bench/reset.sh ]]; then
    tsv "$ws/src/orvo/patches" >"$ws/bench/patches.tsv"
    return
  fi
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
cc -O2 -o "$wrapdir/timed_run" "$here/timed_run.c"

tree_state() { (cd "$1" && git status --porcelain && git diff) | md5sum | cut -c1-8; }

# "wall-ms cpu-ms" of one run of "$@" in the source directory of `ws`.
timed() {
  local t=$wrapdir/time w=$wrapdir/wall
  (cd "$ws/src" && /usr/bin/time -f '%U %S' -o "$t" "$wrapdir/timed_run" "$w" "$@" >/dev/null 2>&1) || true
  # time's last line: a run that fails gets a line about its status first.
  awk -v w="$(cat "$w")" '{ u = $1; s = $2 } END { printf "%.0f %.0f\n", w, (u + s) * 1000 }' "$t"
}

# measure PREP KIND COMMAND...: the best of REPEAT runs of COMMAND (one
# when a run takes over 3 s), each after the reset and PREP (run untimed).
# KIND is pp, floor or orvo: the first two count their own git runs, orvo
# is run once more behind a counting git. Prints "ms cpu-ms runs tree".
measure() {
  local prep=$1 kind=$2
  shift 2
  local best=0 cpu=0 i ms c runs tree
  for (( i = 0; i < repeat; i++ )); do
    bash "$ws/bench/reset.sh"
    (cd "$ws/src" && eval "$prep") >/dev/null 2>&1 || true
    # The per-patch runs write down what they applied; the floor applies it.
    read -r ms c <<<"$(RUNS_FILE=$wrapdir/runs_file APPLIED_FILE=$wrapdir/applied timed "$@")"
    (( best == 0 || ms < best )) && { best=$ms; cpu=$c; }
    (( ms > 3000 )) && break
  done
  tree=$(tree_state "$ws/src")
  if [[ $kind == orvo ]]; then
    bash "$ws/bench/reset.sh"
    (cd "$ws/src" && eval "$prep") >/dev/null 2>&1 || true
    : >"$wrapdir/runs"
    (cd "$ws/src" && PATH="$wrapdir:$PATH" GIT_RUN_LOG=$wrapdir/runs "$@" >/dev/null 2>&1) || true
    runs=$(wc -l <"$wrapdir/runs")
  else
    runs=$(cat "$wrapdir/runs_file")
  fi
  echo "$best $cpu $runs $tree"
}

rows=()
missed=()
# row LABEL PER-PATCH FLOOR ORVO: a table row, and the targets checked.
row() {
  local label=$1 pms pcpu pruns ptree fms fcpu fruns ftree oms ocpu oruns otree same
  read -r pms pcpu pruns ptree <<<"$2"
  read -r fms fcpu fruns ftree <<<"$3"
  read -r oms ocpu oruns otree <<<"$4"
  same=same
  [[ $ptree == "$otree" ]] || { same=DIFFERENT; missed+=("$label: orvo left another tree"); }
  (( oms <= pms )) || missed+=("$label: orvo took $oms ms, the per-patch runs $pms ms")
  rows+=("$(awk -v l="$label" -v p="$pms" -v f="$fms" -v o="$oms" -v pr="$pruns" -v fr="$fruns" \
    -v orr="$oruns" -v c="$ocpu" -v s="$same" 'BEGIN {
    printf "%-30s %9.3f %7.3f %7.3f %7.2fx %6.2fx %6d %3d %4d %6.3f  %s",
      l, p / 1000, f / 1000, o / 1000, p / (o > 0 ? o : 1), o / (f > 0 ? f : 1), pr, fr, orr, c / 1000, s }')")
}

echo "building catalogues and workspaces in $base ..."
make_catalogues
make_ws fresh "$r0" full
make_ws md "$r0" md
make_ws last "$r2" full
make_ws between "$r1" full
make_ws edited "$r0" md edit
make_ws stacked "$r0" stacked
make_ws large "$r0" large

[[ -n ${PREPARE_ONLY:-} ]] && exit 0

per_patch=$here/per_patch.sh
floor=$here/floor.sh
for name in ${WORKSPACES:-fresh md last between edited stacked large}; do
  ws=$base/ws-$name
  n=$(wc -l <"$ws/bench/patches.tsv")
  echo "timing $name ($n patches) ..."
  row "$name: patch status" \
    "$(measure : pp bash "$per_patch" status "$ws")" \
    "$(measure : floor bash "$floor" status "$ws")" \
    "$(measure : orvo "$orvo" patch status)"
  pp=$(measure : pp bash "$per_patch" apply "$ws")
  row "$name: apply" "$pp" \
    "$(measure : floor bash "$floor" apply "$ws")" \
    "$(measure : orvo "$orvo" apply --steps patches)"
  # Both start from the tree one orvo run leaves (the row above shows it
  # is the tree the per-patch runs leave).
  again="'$orvo' apply --steps patches"
  pp=$(measure "$again" pp bash "$per_patch" apply "$ws")
  row "$name: apply again" "$pp" \
    "$(measure "$again" floor bash "$floor" apply "$ws")" \
    "$(measure "$again" orvo "$orvo" apply --steps patches)"
done

echo
echo "$r0 .. $r2, $(nproc) cores, $(git --version), best of $repeat"
printf '%-30s %9s %7s %7s %8s %7s %6s %3s %4s %6s  %s\n' command "pp s" "floor s" "orvo s" "pp/orvo" \
  "o/floor" "git pp" "fl" "orvo" "CPU s" tree
for r in "${rows[@]}"; do echo "$r"; done
echo "(pp: bench/per_patch.sh, one question per git run; floor: bench/floor.sh, the fewest git runs that can answer; git: the runs of one run of each; CPU s: orvo's CPU time with its children, of its best run; tree: whether orvo left the per-patch runs' tree)"
if (( ${#missed[@]} )); then
  printf 'missed: %s\n' "${missed[@]}" >&2
  exit 1
fi
echo "every target met"
