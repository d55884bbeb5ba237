#!/usr/bin/env bash
# The checks of .clang-tidy over the program's own sources (tests, tools and
# the benchmark aside), with the compile commands of the build folder $1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
# What clang-tidy says is kept, shown on standard error, then judged: a
# warning or an error fails the check, whatever clang-tidy's own status.
# Standard error is written to, never reopened, so that a log file it goes
# to keeps what came before.
said=$( (git ls-files 'engine/*.cpp' 'report/*.cpp' 'cli/*.cpp' 'app/*.cpp' 'about/*.cpp' |
  grep -Ev '/(tests|tools|example)/' |
  xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet 2>&1 |
  { grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; }) || true)
[ -z "$said" ] || printf '%s\n' "$said" >&2
! grep -qE '(warning|error):' <<<"$said"
