# The set-up the benchmark scripts share. Sourced, never run, by a script
# that has set `here` to its own directory.

# Sets orvo to the binary to time, $ORVO else build/orvo, as an absolute
# path, and stops when there is none.
bench_orvo() {
  orvo=${ORVO:-$here/../build/orvo}
  orvo=$(cd "$(dirname "$orvo")" && pwd)/$(basename "$orvo")
  [[ -x $orvo ]] || { echo "no orvo binary at $orvo (build first, or set ORVO)" >&2; exit 1; }
}

# bench_workspace FILES PATCHES NAME: sets base to $BENCH_DIR, else a fresh
# temporary directory named after NAME, and ws to the synthetic workspace
# of bench/make_workspace.sh in it, made only when base does not hold one
# of that size yet.
bench_workspace() {
  local files=$1 patches=$2 start
  base=${BENCH_DIR:-$(mktemp -d "/tmp/$3.XXXXXX")}
  ws=$base/ws-$files-$patches
  if [[ ! -f $ws/bench/reset.sh ]]; then
    echo "generating $files files and $patches patches in $ws ..."
    start=$SECONDS
    bash "$here/make_workspace.sh" "$ws" "$files" "$patches" >/dev/null
    echo "generated in $((SECONDS - start)) s"
  fi
}

# bench_counting_git DIR: writes DIR/git, a git that adds a line to
# $GIT_RUN_LOG for each run. With GIT_ARGS_LOG set it also writes down each
# run's arguments for bench/replay_runs.c; a marker patch orvo hands git as
# an open file is copied beside that log and named by the copy.
bench_counting_git() {
  cat >"$1/git" <<WRAPPER
#!/usr/bin/env bash
echo run >>"\$GIT_RUN_LOG"
if [[ -n \${GIT_ARGS_LOG:-} ]]; then
  args=(git)
  for arg in "\$@"; do
    if [[ \$arg == /proc/self/fd/[0-9]* ]]; then
      copy=\$GIT_ARGS_LOG.fd\${arg##*/}
      [[ -f \$copy ]] || cat "\$arg" >"\$copy"
      arg=\$copy
    fi
    args+=("\$arg")
  done
  printf '%s\\0' "\${args[@]}" >>"\$GIT_ARGS_LOG"
  printf '\\0' >>"\$GIT_ARGS_LOG"
fi
exec "$(command -v git)" "\$@"
WRAPPER
  chmod +x "$1/git"
}
