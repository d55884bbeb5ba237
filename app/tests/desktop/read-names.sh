#!/usr/bin/env bash
# Reads the main window as a screen reader does, through the accessibility
# bus (AT-SPI): a session bus of its own, the bus launcher, the program PIVEX
# with Qt's bridge on, and read-names.py, which reads what the bridge hands
# out and checks it. Run it on a display (with-desktop.sh). Exits 77 (a
# skipped test) when a tool is missing.
set -u
pivex=${1:?usage: read-names.sh PIVEX}

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

launcher=/usr/libexec/at-spi-bus-launcher
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (package dbus-daemon)"
[ -x "$launcher" ] || skip "the accessibility bus is not installed (package at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed (package python3-pyatspi)"

here=$(cd "$(dirname "$0")" && pwd)
# Inside the session: the bus, the program, the reader; the program and the
# bus end with the session.
exec dbus-run-session -- bash -c '
  "$1" --launch-immediately >/dev/null 2>&1 &
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$2" >/dev/null 2>&1 &
  program=$!
  /usr/bin/python3 "$3/read-names.py"
  status=$?
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null
  exit $status
' read-names "$launcher" "$pivex" "$here"
