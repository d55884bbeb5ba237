#!/usr/bin/env bash
# Checks the menu entry and the software-centre description as built: each
# valid for its validator (desktop-file-validate, appstreamcli without
# network), the entry and the description opening BMP and PNG files, the
# entry with the file's path, the description naming the entry. Exits 77, a visible skip, when a validator is missing.
set -uo pipefail
entry=${1:?usage: check-desktop-entry.sh DESKTOP_FILE METAINFO_FILE}
metainfo=${2:?usage: check-desktop-entry.sh DESKTOP_FILE METAINFO_FILE}
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
status=0
fail() {
  echo "$*"
  status=1
}

# desktop-file-validate prints its errors, warnings and hints; none is let by.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qxF 'Exec=pivex %f' "$entry" || fail "the entry does not start pivex on a file (Exec=pivex %f)"
grep -qxF 'MimeType=image/bmp;image/png;' "$entry" ||
  fail "the entry does not open BMP and PNG files (MimeType=image/bmp;image/png;)"

appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate failed"
grep -qF '<launchable type="desktop-id">pivex.desktop</launchable>' "$metainfo" ||
  fail "the description does not name the menu entry"
grep -qF '<screenshot type="default">' "$metainfo" || fail "the description has no screenshot"
for type in image/bmp image/png; do
  grep -qF "<mediatype>$type</mediatype>" "$metainfo" || fail "the description does not open $type"
done
exit $status
