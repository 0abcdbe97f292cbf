#!/usr/bin/env bash
# Builds orvo and runs it on a throw-away copy of the bundled sample
# workspace (sample/): a tiny GN checkout shaped like Chromium's src/, whose
# depot_tools folder hands gn and autoninja to Debian's gn and ninja. The
# copy's src/ becomes a git repository, then
#   orvo build release   writes the version file and args.gn, runs gn gen
#                        and autoninja, and links out/Release/orvo
#   orvo run release     starts that program
#
# Usage: scripts/demo.sh [path/to/orvo]
#   Without a binary (argument or $ORVO) the tool is built into
#   build-demo/ first (a release build, as users install it). Set KEEP_DEMO=1 to keep the workspace afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

orvo=${1:-${ORVO:-}}
if [ -z "$orvo" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF >/dev/null
  cmake --build build-demo -j "$(nproc)" --target orvo
  orvo=$repo/build-demo/orvo
fi
case "$orvo" in
  /*) ;;
  *) orvo=$repo/$orvo ;;
esac

for tool in /usr/bin/gn /usr/bin/ninja g++ git; do
  command -v "$tool" >/dev/null 2>&1 || { echo "demo: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-demo.XXXXXX")
if [ "${KEEP_DEMO:-0}" = 1 ]; then
  echo "demo: workspace kept in $work"
else
  trap 'rm -rf "$work"' EXIT
fi

cp -R "$repo/sample/." "$work/"
cd "$work/src"
git init -q -b main
git add -A
git -c user.name=orvo-demo -c user.email=demo@orvo.invalid commit -q -m "Sample checkout"

set -x
"$orvo" --version
"$orvo" apply --dry-run
"$orvo" apply
"$orvo" status
"$orvo" build release
"$orvo" run release
