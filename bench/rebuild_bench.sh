#!/usr/bin/env bash
# Times `orvo apply && orvo build release` on a workspace where nothing
# changed, beside `ninja -C out/Release` alone (the least any build can do),
# on a generated GN project built once with Debian's gn and ninja:
#
#   bench/rebuild_bench.sh [DIRS] [TARGETS_PER_DIR] [RUNS]
#
# DIRS (default 100) directories of TARGETS_PER_DIR (default 30) source_set
# targets, one C file each, all linked into the `chrome` executable: 3,000
# targets by default. Every C file includes a version header that a GN
# action generates from orvo's VERSION file (as Chromium's version headers
# are) and a branding header that an orvo override replaces; a tenth of
# them also include a second overridden header. orvo.yaml adds a symlink
# rule, 40 more overrides and 5 patches, so `orvo apply` does each of its
# steps. The first build (JOBS compile steps at a time, default 2) takes a
# few minutes on two busy cores; scale with the first two arguments
# (1000 x 30 gives 30,000 targets).
#
# Each of RUNS (default 10) rounds times both commands on the unchanged
# workspace and counts the build steps ninja ran (lines added to
# out/Release/.ninja_log) and the entries under src/ (.git left out) whose
# time moved during the orvo command. One more round with `--gen` shows what
# a forced gn gen costs (what every build paid before gn gen was skipped).
# Medians and best times are printed as a Markdown table; on a shared
# machine the best times are the steadier ones.
#
# The orvo binary is $ORVO, else build/orvo; time a Release build of it
# (cmake -DCMAKE_BUILD_TYPE=Release), as users run. The workspace is made under
# $BENCH_DIR (default: a fresh temporary directory, removed at the end
# unless KEEP_BENCH=1). Not a test: it only measures.
set -euo pipefail

dirs=${1:-100}
per=${2:-30}
runs=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/lib.sh
source "$here/lib.sh"
bench_orvo
for tool in /usr/bin/gn /usr/bin/ninja gcc git; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (generate-ninja, ninja-build, gcc, git)" >&2; exit 1; }
done

base=${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/orvo-rebuild-bench.XXXXXX")}
if [[ -z ${BENCH_DIR:-} && ${KEEP_BENCH:-0} != 1 ]]; then
  trap 'rm -rf "$base"' EXIT
fi
ws=$base/ws-$dirs-$per
src=$ws/src
export LC_ALL=C

# --- the project ---------------------------------------------------------
generate() {
  mkdir -p "$src"
  printf 'solutions = [{"name": "src", "url": "https://example.invalid/src.git"}]\n' >"$ws/.gclient"

  cat >"$src/.gn" <<'EOF'
buildconfig = "//build/config/BUILDCONFIG.gn"
script_executable = "/bin/sh"
EOF
  mkdir -p "$src/build/config" "$src/build/toolchain" "$src/third_party/depot_tools"
  cat >"$src/build/config/BUILDCONFIG.gn" <<'EOF'
declare_args() {
  is_debug = false
  is_component_build = false
  symbol_level = 0
  orvo_channel = "dev"
}
if (target_os == "") {
  target_os = host_os
}
if (target_cpu == "") {
  target_cpu = host_cpu
}
if (current_os == "") {
  current_os = target_os
}
if (current_cpu == "") {
  current_cpu = target_cpu
}
set_default_toolchain("//build/toolchain:gcc")
_configs = [ "//build/config:compiler" ]
set_defaults("source_set") {
  configs = _configs
}
set_defaults("executable") {
  configs = _configs
}
EOF
  cat >"$src/build/config/BUILD.gn" <<'EOF'
config("compiler") {
  include_dirs = [ "//", root_gen_dir ]
  cflags = [ "-O0", "-w" ]
}
EOF
  cat >"$src/build/toolchain/BUILD.gn" <<'EOF'
toolchain("gcc") {
  tool("cc") {
    depfile = "{{output}}.d"
    command = "gcc -MMD -MF $depfile {{defines}} {{include_dirs}} {{cflags}} {{cflags_c}} -c {{source}} -o {{output}}"
    depsformat = "gcc"
    description = "CC {{output}}"
    outputs = [ "{{source_out_dir}}/{{target_output_name}}.{{source_name_part}}.o" ]
  }
  tool("link") {
    outfile = "{{root_out_dir}}/{{target_output_name}}{{output_extension}}"
    rspfile = "$outfile.rsp"
    rspfile_content = "{{inputs}}"
    command = "gcc {{ldflags}} -o $outfile @$rspfile {{libs}}"
    description = "LINK $outfile"
    default_output_dir = "{{root_out_dir}}"
    outputs = [ outfile ]
  }
  tool("stamp") {
    command = "touch {{output}}"
    description = "STAMP {{output}}"
  }
  tool("copy") {
    command = "cp -af {{source}} {{output}}"
    description = "COPY {{output}}"
  }
}
EOF
  # Chromium turns its VERSION file into headers the same way: an action
  # whose input is the file, so a new file time means a new header.
  cat >"$src/build/write_version_header.sh" <<'EOF'
. "$1"
printf '#define ORVO_VERSION_MAJOR %s\n#define ORVO_VERSION_PATCH %s\n' "$MAJOR" "$PATCH" >"$2.tmp"
mv "$2.tmp" "$2"
EOF
  printf '#!/bin/sh\nexec /usr/bin/gn "$@"\n' >"$src/third_party/depot_tools/gn"
  printf '#!/bin/sh\nexec /usr/bin/ninja "$@"\n' >"$src/third_party/depot_tools/autoninja"
  # orvo knows a depot_tools folder by its gn and gclient.
  printf '#!/bin/sh\nexit 0\n' >"$src/third_party/depot_tools/gclient"
  chmod +x "$src/third_party/depot_tools/"*

  mkdir -p "$src/chrome/app/theme"
  printf '#define BRANDING_ID 1\n' >"$src/chrome/app/theme/branding.h"
  printf '#define STRINGS_ID 1\n' >"$src/chrome/app/theme/strings.h"
  for k in $(seq 1 40); do printf 'chromium asset %d\n' "$k" >"$src/chrome/app/theme/asset_$k.txt"; done
  mkdir -p "$src/docs"
  for k in 1 2 3 4 5; do printf 'line 1\nline 2\nline 3\n' >"$src/docs/notes_$k.md"; done

  local deps="" i j
  for ((i = 0; i < dirs; i++)); do
    local d=$src/lib/d$i
    mkdir -p "$d"
    {
      for ((j = 0; j < per; j++)); do
        printf 'source_set("t%d") {\n  sources = [ "t%d.c" ]\n  deps = [ "//chrome:version_header" ]\n}\n' "$j" "$j"
      done
    } >"$d/BUILD.gn"
    for ((j = 0; j < per; j++)); do
      {
        printf '#include "orvo/version.h"\n#include "chrome/app/theme/branding.h"\n'
        if ((j % 10 == 0)); then printf '#include "chrome/app/theme/strings.h"\n'; fi
        printf 'int f_%d_%d(void) { return ORVO_VERSION_MAJOR + BRANDING_ID + %d; }\n' "$i" "$j" "$j"
      } >"$d/t$j.c"
      deps+="    \"//lib/d$i:t$j\",\n"
    done
  done
  printf 'int main(void) { return 0; }\n' >"$src/chrome/main.c"
  {
    printf 'action("version_header") {\n'
    printf '  script = "//build/write_version_header.sh"\n'
    printf '  inputs = [ "//orvo/VERSION" ]\n'
    printf '  outputs = [ "$root_gen_dir/orvo/version.h" ]\n'
    printf '  args = [ rebase_path("//orvo/VERSION", root_build_dir), rebase_path(outputs[0], root_build_dir) ]\n'
    printf '}\n'
    printf 'executable("chrome") {\n  sources = [ "main.c" ]\n  deps = [\n%b  ]\n}\n' "$deps"
  } >"$src/chrome/BUILD.gn"
  printf 'group("gn_all") {\n  deps = [ "//chrome" ]\n}\n' >"$src/BUILD.gn"

  git -C "$src" init -q -b main
  printf '/orvo/\n/out/\n' >>"$src/.git/info/exclude"
  git -C "$src" add -A
  git -C "$src" -c user.name=bench -c user.email=bench@example.invalid commit -q -m "generated checkout"

  # The tool's folder: orvo.yaml, overrides of headers many files include,
  # a component linked in by a symlink rule, patches of files outside the
  # build.
  local orvo_dir=$src/orvo
  mkdir -p "$orvo_dir/overrides/chrome/app/theme" "$orvo_dir/components/welcome" "$orvo_dir/patches"
  printf '#define BRANDING_ID 2\n' >"$orvo_dir/overrides/chrome/app/theme/branding.h"
  printf '#define STRINGS_ID 2\n' >"$orvo_dir/overrides/chrome/app/theme/strings.h"
  for k in $(seq 1 40); do printf 'orvo asset %d\n' "$k" >"$orvo_dir/overrides/chrome/app/theme/asset_$k.txt"; done
  printf '<h1>Welcome</h1>\n' >"$orvo_dir/components/welcome/index.html"
  for k in 1 2 3 4 5; do
    printf 'line 1\norvo line %d\nline 3\n' "$k" >"$src/docs/notes_$k.md"
    git -C "$src" diff "docs/notes_$k.md" >"$orvo_dir/patches/docs_notes_$k.md.patch"
    git -C "$src" checkout -q -- "docs/notes_$k.md"
  done
  cat >"$orvo_dir/orvo.yaml" <<'EOF'
project:
  name: orvo-bench
symlinks:
  - source: components/welcome
    target: chrome/browser/resources/orvo_welcome
gn_args:
  is_component_build: false
build:
  os:
    linux:
      chromium_version: 140.0.7339.80
      orvo_version: 1.0.0.1
      gn_args:
        orvo_channel: stable
  variant:
    release:
      gn_args:
        is_debug: false
        symbol_level: 0
EOF
}

if [[ ! -f $src/out/Release/build.ninja ]]; then
  rm -rf "$ws"
  echo "generating $((dirs * per)) targets in $ws ..."
  generate
  echo "first build (apply, gn gen, every compile step) ..."
  start=$(date +%s)
  (cd "$src" && "$orvo" apply >/dev/null && "$orvo" build release -j "${JOBS:-2}" >/dev/null)
  echo "built in $(($(date +%s) - start)) s"
fi
out=$src/out/Release

# --- measurement ----------------------------------------------------------
now_ms() { echo $(($(date +%s%N) / 1000000)); }
log_lines() { wc -l <"$out/.ninja_log"; }
# Entries under src/ (.git left out) newer than the marker file.
moved_since() { find "$src" -path "$src/.git" -prune -o -newer "$1" -print | wc -l; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
best() { sort -n | head -1; }

marker=$base/marker
orvo_loop() { (cd "$src" && "$orvo" apply >/dev/null && "$orvo" build release "$@" >/dev/null); }

# One round of each first, so both start from warm caches.
orvo_loop
/usr/bin/ninja -C "$out" >/dev/null

: >"$base/orvo.ms"; : >"$base/ninja.ms"; : >"$base/orvo.steps"; : >"$base/ninja.steps"; : >"$base/orvo.moved"
for ((r = 0; r < runs; r++)); do
  touch "$marker"
  sleep 0.05
  before=$(log_lines)
  t0=$(now_ms); orvo_loop; t1=$(now_ms)
  echo $((t1 - t0)) >>"$base/orvo.ms"
  echo $(($(log_lines) - before)) >>"$base/orvo.steps"
  moved_since "$marker" >>"$base/orvo.moved"

  before=$(log_lines)
  t0=$(now_ms); /usr/bin/ninja -C "$out" >/dev/null; t1=$(now_ms)
  echo $((t1 - t0)) >>"$base/ninja.ms"
  echo $(($(log_lines) - before)) >>"$base/ninja.steps"
done

touch "$marker"
sleep 0.05
before=$(log_lines)
t0=$(now_ms); orvo_loop --gen; t1=$(now_ms)
gen_ms=$((t1 - t0))
gen_steps=$(($(log_lines) - before))
gen_moved=$(moved_since "$marker")

orvo_ms=$(median <"$base/orvo.ms")
ninja_ms=$(median <"$base/ninja.ms")
orvo_best=$(best <"$base/orvo.ms")
ninja_best=$(best <"$base/ninja.ms")
files=$(find "$src" -path "$src/.git" -prune -o -path "$src/out" -prune -o -type f -print | wc -l)
echo
echo "$((dirs * per)) targets, $files source files, $runs rounds, $(nproc) processors (load $(cut -d' ' -f1 /proc/loadavg))"
echo
echo "| command on the unchanged workspace | time, median (best) | build steps | entries under src/ with a new time |"
echo "|---|---|---|---|"
echo "| \`ninja -C out/Release\` | ${ninja_ms} ms (${ninja_best} ms) | $(median <"$base/ninja.steps") | — |"
echo "| \`orvo apply && orvo build release\` | ${orvo_ms} ms (${orvo_best} ms) | $(median <"$base/orvo.steps") | $(median <"$base/orvo.moved") |"
echo "| \`orvo apply && orvo build release --gen\`, once | ${gen_ms} ms | ${gen_steps} | ${gen_moved} |"
echo
awk -v o="$orvo_ms" -v n="$ninja_ms" -v ob="$orvo_best" -v nb="$ninja_best" 'BEGIN {
  printf "orvo loop / bare ninja: %.2fx median, %.2fx best (aim: 1.2x or less)\n", (n > 0 ? o / n : 0), (nb > 0 ? ob / nb : 0)
}'
