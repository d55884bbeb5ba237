#!/usr/bin/env bash
# Installs the Debian packages that only the benchmark needs, only those that
# are missing: the PNG library of the floor, the programs it measures
# against, and the profilers.
set -euo pipefail
packages=(
  libspng-dev imagemagick python3-pil python3-numpy hyperfine time
  linux-perf valgrind
)
exec "$(dirname "$0")/../scripts/install-deps.sh" "${packages[@]}"
