#!/usr/bin/env bash
# Runs a command on a desktop of its own: a virtual X server (Xvfb) on a free
# display with the openbox window manager, both stopped when the command ends.
# Exits 77 (a skipped test) when either program is missing or cannot start.
# The screen is 1280 x 1024 unless PIVEX_DESKTOP_SCREEN says otherwise
# (WIDTHxHEIGHTxDEPTH).
set -u

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

command -v Xvfb >/dev/null || skip "Xvfb is not installed (package xvfb)"
command -v openbox >/dev/null || skip "openbox is not installed (package openbox)"

work=$(mktemp -d) || skip "no temporary folder"
xvfb_pid=
openbox_pid=
cleanup() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 "${PIVEX_DESKTOP_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; skip "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display")"

# openbox runs the start-up command once it manages the screen.
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
openbox --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 200); do
  [ -e "$work/wm-ready" ] && break
  kill -0 "$openbox_pid" 2>/dev/null || break
  sleep 0.05
done
[ -e "$work/wm-ready" ] || { cat "$work/openbox.log" >&2; skip "openbox did not start"; }

unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
"$@"
status=$?
exit $status
