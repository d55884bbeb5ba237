#!/usr/bin/env bash
# The checks of .clang-tidy over the program's own sources (tests, tools and
# the benchmark aside), with the compile commands of the build folder $1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
git ls-files 'engine/*.cpp' 'report/*.cpp' 'cli/*.cpp' 'app/*.cpp' 'about/*.cpp' |
  grep -Ev '/(tests|tools|example|conformance)/' |
  xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet 2>&1 |
  { grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; } |
  tee /dev/stderr | { ! grep -qE '(warning|error):'; }
