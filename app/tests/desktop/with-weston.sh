#!/usr/bin/env bash
# Runs a command on a Wayland desktop of its own: weston without a screen
# (its headless backend) on a socket of its own, stopped when the command
# ends. Exits 77 (a skipped test) when weston is missing or cannot start.
set -u

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

command -v weston >/dev/null || skip "weston is not installed (package weston)"

work=$(mktemp -d) || skip "no temporary folder"
chmod 700 "$work"
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work"
export XDG_CONFIG_HOME="$work/config"
weston --backend=headless-backend.so --socket=pivex --idle-time=0 --width=1280 --height=1024 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
# The socket is there once weston takes clients.
for _ in $(seq 200); do
  [ -S "$work/pivex" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.05
done
[ -S "$work/pivex" ] || { cat "$work/weston.log" >&2; skip "weston did not start"; }

unset DISPLAY
export WAYLAND_DISPLAY=pivex QT_QPA_PLATFORM=wayland
"$@"
