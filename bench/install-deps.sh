#!/usr/bin/env bash
# Installs what only the benchmark needs, only what is missing: the Debian
# packages of the floor's PNG library, the programs it measures against and
# the profilers; then sharp from npm into bench/node/ (node_modules, ignored
# by git, at the versions of bench/node/package-lock.json), when a Node of
# 20.9 or later and npm are found. Without them, or should npm fail, the
# benchmark runs without sharp and its report says why.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=(
  libspng-dev imagemagick python3-pil python3-numpy hyperfine time
  linux-perf valgrind
)
"$here/../scripts/install-deps.sh" "${packages[@]}"

node_fits() {
  local version
  version=$("$1" --version 2>/dev/null) || return 1
  version=${version#v}
  local major=${version%%.*} rest=${version#*.}
  local minor=${rest%%.*}
  [ "$major" -gt 20 ] || { [ "$major" -eq 20 ] && [ "$minor" -ge 9 ]; }
}
node=
for candidate in "$(command -v node || true)" /usr/bin/node /usr/local/bin/node; do
  if [ -n "$candidate" ] && [ -x "$candidate" ] && node_fits "$candidate"; then
    node=$candidate
    break
  fi
done
if [ -z "$node" ]; then
  echo "bench: no Node 20.9 or later found; sharp will not be measured" >&2
  exit 0
fi
wanted=$(sed -n 's/.*"sharp": *"\([^"]*\)".*/\1/p' "$here/node/package.json")
installed=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' \
  "$here/node/node_modules/sharp/package.json" 2>/dev/null | head -n 1 || true)
[ "$installed" = "$wanted" ] && exit 0
npm=$(dirname "$node")/npm
[ -x "$npm" ] || npm=$(command -v npm || true)
if [ -z "$npm" ]; then
  echo "bench: npm not found; sharp will not be measured" >&2
  exit 0
fi
echo "bench: sharp $wanted from npm into bench/node/"
PATH="$(dirname "$node"):$PATH" "$npm" ci --prefix "$here/node" --no-audit --no-fund ||
  echo "bench: npm failed; sharp will not be measured" >&2
