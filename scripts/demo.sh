#!/bin/sh
# Builds and starts the bundled sample browser with orvo, the way a
# developer does in a real checkout: a throw-away copy of sample/ becomes a
# workspace (its src/ a git repository), then
#   orvo build release
#   orvo run release
# run inside it with Debian's gn and ninja behind the sample's depot_tools.
#
# Usage: scripts/demo.sh [path/to/orvo]
#   The binary defaults to $ORVO, else build/orvo of this repository, else
#   orvo on PATH. Set KEEP_DEMO=1 to keep the workspace afterwards.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
orvo=${1:-${ORVO:-}}
if [ -z "$orvo" ]; then
  if [ -x "$repo/build/orvo" ]; then
    orvo=$repo/build/orvo
  else
    orvo=$(command -v orvo) || { echo "demo: no orvo binary (build it first)" >&2; exit 1; }
  fi
fi
case "$orvo" in
  /*) ;;
  *) orvo=$(pwd)/$orvo ;;
esac

for tool in /usr/bin/gn /usr/bin/ninja g++ git; do
  command -v "$tool" >/dev/null 2>&1 || { echo "demo: $tool is missing" >&2; exit 1; }
done

workspace=$(mktemp -d "${TMPDIR:-/tmp}/orvo-demo.XXXXXX")
if [ "${KEEP_DEMO:-0}" = 1 ]; then
  echo "demo: workspace kept in $workspace"
else
  trap 'rm -rf "$workspace"' EXIT
fi

cp -R "$repo/sample/." "$workspace/"
cd "$workspace/src"
git init -q
git add -A
git -c user.name=orvo-demo -c user.email=demo@orvo.invalid commit -q -m "Sample checkout"

echo "demo: workspace $workspace"
echo "demo: \$ orvo build release"
"$orvo" build release
echo "demo: \$ orvo run release"
"$orvo" run release
