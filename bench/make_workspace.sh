#!/usr/bin/env bash
# Builds a synthetic Chromium-like workspace for the patch benchmarks:
#
#   bench/make_workspace.sh DIR [FILES] [PATCHES]
#
# DIR/.gclient and DIR/src, a git repository of FILES tracked files
# (default 100000) in a deep tree, committed in one go through
# `git fast-import`, and DIR/src/orvo with orvo.yaml and a catalogue of
# PATCHES patch files (default 500) cut from a real `git diff`.
#
# The catalogue mixes what a real one holds. Of the patches for every
# platform and for linux: most apply cleanly; one in twenty is already
# applied, one outdated (upstream changed the same line), one creates a
# file that is already there; one in twenty more has a target with
# conflicting local edits, kept for macOS (an apply would stop there).
# One in ten patches is for linux only, one in five for windows or macOS,
# those two in pairs that change the same file.
#
# Besides the workspace it leaves, under DIR/bench:
#   patches.tsv  platform, patch path and target of every patch, in
#                catalogue order (what bench/per_patch.sh and
#                bench/floor.sh iterate)
#   reset.sh     puts the source tree back into its freshly generated state
set -euo pipefail

dir=${1:?usage: make_workspace.sh DIR [FILES] [PATCHES]}
files=${2:-100000}
patches=${3:-500}

if [[ -e $dir ]]; then
  echo "refusing to overwrite $dir" >&2
  exit 1
fi
mkdir -p "$dir/src" "$dir/bench"
dir=$(cd "$dir" && pwd)
src=$dir/src
meta=$dir/bench
export LC_ALL=C

git_() { git -C "$src" "$@"; }

git_ init -q -b main
git_ config user.email bench@example.com
git_ config user.name Bench
git_ config commit.gpgsign false
# The tool's own folder is a separate clone in real workspaces.
printf '/orvo/\n' >>"$src/.git/info/exclude"

# --- the tree -------------------------------------------------------------
# Fifteen files per directory, six subdirectories per directory, under
# Chromium's top-level names; every file's lines are unique so that each
# patch applies in one place only.
awk -v files="$files" '
function dirpath(k,   p) {
  if (k in path) return path[k]
  if (k < ntop) { path[k] = top[k + 1]; return path[k] }
  p = dirpath(int((k - ntop) / 6))
  path[k] = p "/" word[(k * 7) % nword + 1] "_" k
  return path[k]
}
BEGIN {
  ntop = split("base cc chrome components content gpu media net services third_party ui v8", top)
  nword = split("browser common renderer views ui core public internal test util " \
                "platform mojom bindings api resources android win mac linux cocoa", word)
  ext[0] = ".cc"; ext[1] = ".h"; ext[2] = ".cc"; ext[3] = ".mojom"; ext[4] = ".gn"
  for (i = 0; i < files; i++) {
    name = dirpath(int(i / 15)) "/file_" i ext[i % 5]
    body = "// " name "\n// Copyright bench authors.\n\nnamespace ns_" i " {\n"
    for (l = 5; l <= 20; l++) body = body "int value_" i "_" l "() { return " l "; }\n"
    body = body "}  // namespace ns_" i "\n"
    printf "blob\nmark :%d\ndata %d\n%s\n", i + 1, length(body), body
    names[i] = name
  }
  gn = "# root build file\n"
  printf "blob\nmark :%d\ndata %d\n%s\n", files + 1, length(gn), gn
  printf "commit refs/heads/main\ncommitter Bench <bench@example.com> 1700000000 +0000\ndata 5\ntree\n"
  printf "M 100644 :%d BUILD.gn\n", files + 1
  for (i = 0; i < files; i++) printf "M 100644 :%d %s\n", i + 1, names[i]
  for (i = 0; i < files; i++) print names[i] > "/dev/stderr"
}' 2>"$meta/files.txt" | git_ fast-import --quiet
git_ reset -q --hard main

# --- the catalogue ----------------------------------------------------------
# One line per patch: index, platform dir ("all" for none), kind, target.
# Kinds: clean, applied, outdated, modified, newfile.
awk -v files="$files" -v patches="$patches" '
{ name[NR - 1] = $0 }
END {
  step = int(files / (patches + 1)); if (step < 1) step = 1
  for (j = 0; j < patches; j++) {
    r = j % 10
    platform = r == 7 ? "windows" : r == 8 ? "macOS" : r == 9 ? "linux" : "all"
    t = (j * step + 7) % files
    # A macOS patch changes the file its windows neighbour changes.
    if (r == 8) t = ((j - 1) * step + 7) % files
    kind = "clean"
    if (platform == "all" || platform == "linux") {
      s = j % 20
      kind = s == 1 ? "applied" : s == 3 ? "outdated" : s == 5 ? "modified" : s == 11 ? "newfile" : "clean"
    }
    # A target with changes of its own ends an apply there: such patches
    # are for macOS, which the reports judge and a linux apply passes over.
    if (kind == "modified") platform = "macOS"
    target = name[t]
    if (kind == "newfile") { sub(/\/[^\/]*$/, "", target); target = target "/new_file_" j ".cc" }
    printf "%d\t%s\t%s\t%s\n", j, platform, kind, target
  }
}' "$meta/files.txt" >"$meta/plan.tsv"

# Changes a patch makes: line 5 rewritten, a line added after line 12.
change_file() {  # path tag
  sed -i -e "5s/return 5;/return 5 + 1000; \/\/ $2/" -e "12a\\
int added_by_$2() { return 0; }" "$src/$1"
}

patchdir=$src/orvo/patches
mkdir -p "$patchdir/windows" "$patchdir/linux" "$patchdir/macOS"

# Splits `git diff` output into one patch per file section, named as patch
# authoring names them, into the directory the plan gives each target.
split_diff() {  # plan filter (awk condition on platform)
  awk -v dest="$patchdir" -v planfile="$1" '
    BEGIN { while ((getline line < planfile) > 0) { split(line, f, "\t"); dir[f[4]] = f[2] } }
    /^diff --git / {
      if (out != "") close(out)
      p = $3; sub(/^a\//, "", p)
      n = p; gsub(/\//, "_", n)
      out = dest "/" (dir[p] == "all" ? "" : dir[p] "/") n ".patch"
    }
    { print > out }'
}

round() {  # platform-selector: "nomac" or "mac"
  local sel=$1 sub
  sub=$(mktemp)
  awk -F'\t' -v sel="$sel" '(sel == "mac") == ($2 == "macOS")' "$meta/plan.tsv" >"$sub"
  local newfiles=()
  while IFS=$'\t' read -r j platform kind target; do
    if [[ $kind == newfile ]]; then
      printf '// %s\nint created_by_patch_%s() { return %s; }\n' "$target" "$j" "$j" >"$src/$target"
      newfiles+=("$target")
    else
      change_file "$target" "p$j"
    fi
  done <"$sub"
  ((${#newfiles[@]})) && git_ add -N -- "${newfiles[@]}"
  git_ diff | split_diff "$sub"
  ((${#newfiles[@]})) && { git_ rm -q --cached -- "${newfiles[@]}"; (cd "$src" && rm -f -- "${newfiles[@]}"); }
  cut -f4 "$sub" | grep -v '/new_file_' | git_ checkout -q --pathspec-from-file=- --
  rm -f "$sub"
}
round nomac
round mac

# --- the state of a fresh tree -------------------------------------------------
# Upstream moved on under the outdated patches.
awk -F'\t' '$3 == "outdated" { print $4 }' "$meta/plan.tsv" >"$meta/outdated.txt"
while read -r target; do
  sed -i '5s/return 5;/return 5 + 7; \/\/ upstream/' "$src/$target"
done <"$meta/outdated.txt"
git_ add --pathspec-from-file="$meta/outdated.txt"
git_ commit -q -m upstream

patch_file() {  # platform target
  local n=${2//\//_}.patch
  if [[ $1 == all ]]; then echo "$patchdir/$n"; else echo "$patchdir/$1/$n"; fi
}
# Already applied (new files included).
mapfile -t applied < <(awk -F'\t' '$3 == "applied" || $3 == "newfile" { print $2 "\t" $4 }' "$meta/plan.tsv" |
  while IFS=$'\t' read -r platform target; do patch_file "$platform" "$target"; done)
((${#applied[@]})) && git_ apply -- "${applied[@]}"
# Local edits in the way of the modified ones.
awk -F'\t' '$3 == "modified" { print $4 }' "$meta/plan.tsv" | while read -r target; do
  sed -i '5s/return 5;/return 5 - 1; \/\/ local edit/' "$src/$target"
done

# Catalogue order: the catalogue's own patches, then windows, linux, macOS,
# each sorted by name.
{
  for sub in "" windows linux macOS; do
    for f in $(cd "$patchdir/$sub" && ls -1 -- *.patch 2>/dev/null | sort); do
      p=$patchdir/${sub:+$sub/}$f
      t=$(awk '/^\+\+\+ b\// { sub(/^\+\+\+ b\//, ""); print; exit }' "$p")
      printf '%s\t%s\t%s\n' "${sub:-all}" "$p" "$t"
    done
  done
} >"$meta/patches.tsv"

# Snapshot of every file the patches touch, to reset between runs.
cut -f3 "$meta/patches.tsv" | sort -u >"$meta/targets.txt"
(cd "$src" && while read -r t; do [[ -e $t ]] && echo "$t"; done <"$meta/targets.txt" |
  tar -cf "$meta/fresh.tar" -T -)
cat >"$meta/reset.sh" <<EOF
#!/usr/bin/env bash
# Puts $src back into its freshly generated state.
set -euo pipefail
cd "$src"
while read -r t; do rm -f -- "\$t"; done <"$meta/targets.txt"
tar -xf "$meta/fresh.tar"
EOF
chmod +x "$meta/reset.sh"

# --- the rest of the workspace ----------------------------------------------------
printf 'solutions = []\n' >"$dir/.gclient"
cat >"$src/orvo/orvo.yaml" <<'EOF'
project:
  name: orvo-bench
build:
  os:
    linux:
      chromium_version: 140.0.7339.80
      orvo_version: 1.0.0.0
EOF
echo "workspace: $dir ($files files, $(wc -l <"$meta/patches.tsv") patches)"
