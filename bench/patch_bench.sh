#!/usr/bin/env bash
# Times orvo's patch judgements beside the floor of the per-patch algorithm
# (bench/floor.sh) on one synthetic workspace (bench/make_workspace.sh):
#
#   bench/patch_bench.sh [FILES] [PATCHES]
#
# FILES defaults to 100000, PATCHES to 500. The orvo binary is $ORVO, else
# build/orvo. The workspace is made under $BENCH_DIR (default: a fresh
# temporary directory) and reused when it already holds one of that size.
#
# Measured, in one run: `orvo patch status`, `orvo apply --steps patches` on
# a fresh tree and on a tree where every patch is applied, and `orvo status`,
# each with its floor, and the ratio floor/orvo. A second, instrumented run
# of each orvo command (git behind a wrapper) counts its git runs and reads
# orvo's own CPU time (the time outside child processes) and peak memory.
# Commands that orvo does not offer yet are skipped, with a note.
set -euo pipefail

files=${1:-100000}
patches=${2:-500}
here=$(cd "$(dirname "$0")" && pwd)
orvo=${ORVO:-$here/../build/orvo}
orvo=$(cd "$(dirname "$orvo")" && pwd)/$(basename "$orvo")
[[ -x $orvo ]] || { echo "no orvo binary at $orvo (build first, or set ORVO)" >&2; exit 1; }

base=${BENCH_DIR:-$(mktemp -d /tmp/orvo-bench.XXXXXX)}
ws=$base/ws-$files-$patches
if [[ ! -f $ws/bench/reset.sh ]]; then
  echo "generating $files files and $patches patches in $ws ..."
  start=$(date +%s)
  bash "$here/make_workspace.sh" "$ws" "$files" "$patches"
  echo "generated in $(( $(date +%s) - start )) s"
fi
src=$ws/src
reset() { bash "$ws/bench/reset.sh"; git -C "$src" status --porcelain >/dev/null; }

# --- instrumentation: a git that logs each run ------------------------------
real_git=$(command -v git)
wrapdir=$(mktemp -d)
trap 'rm -rf "$wrapdir"' EXIT
cat >"$wrapdir/git" <<EOF
#!/usr/bin/env bash
# start end orvo-cpu-ns orvo-peak-kB
s=\$(date +%s%N)
read -r cpu _ </proc/\$PPID/schedstat
hwm=\$(awk '/^VmHWM/ { print \$2 }' /proc/\$PPID/status)
"$real_git" "\$@"
rc=\$?
echo "\$s \$(date +%s%N) \$cpu \$hwm" >>"\$GIT_RUN_LOG"
exit \$rc
EOF
chmod +x "$wrapdir/git"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Wall milliseconds of one run of "$@" in the source directory.
time_ms() {
  local s e
  s=$(now_ms)
  (cd "$src" && "$@" >/dev/null 2>&1) || true
  e=$(now_ms)
  echo $(( e - s ))
}
# "runs cpu-ms peak-kB" of an instrumented orvo run.
instrumented() {
  local log=$wrapdir/log
  : >"$log"
  local s e
  s=$(now_ms)
  (cd "$src" && PATH="$wrapdir:$PATH" GIT_RUN_LOG=$log "$orvo" "$@" >/dev/null 2>&1) || true
  e=$(now_ms)
  awk -v wall=$(( e - s )) '
    { n++; if ($3 > cpu) cpu = $3; if ($4 > hwm) hwm = $4 }
    END { printf "%d %.1f %d %d\n", n, cpu / 1e6, hwm, wall }' "$log"
}
available() {
  local err
  err=$(cd "$src" && "$orvo" "$@" 2>&1 >/dev/null) || true
  [[ $err != *"is not available yet"* ]]
}

rows=()
row() {  # label floor-ms orvo-ms instrumented-stats
  local label=$1 floor=$2 ours=$3
  local runs cpu hwm wall
  read -r runs cpu hwm wall <<<"$4"
  rows+=("$(awk -v l="$label" -v f="$floor" -v o="$ours" -v r="$runs" -v c="$cpu" -v h="$hwm" -v w="$wall" 'BEGIN {
    printf "%-34s %9.2f %9.3f %8.1fx %6d %9.1f%% %8.1f", l, f / 1000, o / 1000, f / (o > 0 ? o : 1), r, 100 * c / (w > 0 ? w : 1), h / 1024 }')")
}
skipped=()

reset
echo "timing (each floor takes a while at this size) ..."

if available patch status; then
  floor=$(time_ms bash "$here/floor.sh" status "$ws")
  ours=$(time_ms "$orvo" patch status)
  row "orvo patch status" "$floor" "$ours" "$(instrumented patch status)"
else
  skipped+=("orvo patch status")
fi

reset
floor=$(time_ms bash "$here/floor.sh" apply "$ws")
reset
ours=$(time_ms "$orvo" apply --steps patches)
reset
stats=$(instrumented apply --steps patches)
row "orvo apply, fresh tree" "$floor" "$ours" "$stats"

# The tree now carries every patch that applies.
floor=$(time_ms bash "$here/floor.sh" apply "$ws")
ours=$(time_ms "$orvo" apply --steps patches)
row "orvo apply, all applied" "$floor" "$ours" "$(instrumented apply --steps patches)"

reset
if available status; then
  floor=$(time_ms bash "$here/floor.sh" status "$ws")
  ours=$(time_ms "$orvo" status)
  row "orvo status" "$floor" "$ours" "$(instrumented status)"
else
  skipped+=("orvo status")
fi

echo
echo "$files files, $patches patches, $(nproc) cores, $(git --version)"
printf '%-34s %9s %9s %9s %6s %10s %8s\n' command "floor s" "orvo s" ratio "git" "own CPU" "peak MB"
for r in "${rows[@]}"; do echo "$r"; done
for s in "${skipped[@]}"; do echo "$s: skipped, the command is not available yet"; done
echo "(git: git runs of one orvo run; own CPU: orvo's CPU time outside its child processes, as a share of wall time; peak MB: orvo's peak resident memory, instrumented run)"
