#!/usr/bin/env bash
# Starts Pivex from a build folder (default: build): the window when it is
# built and a display is there, else pivex-batch on the example series.
set -euo pipefail
build="${1:-build}"
bin="$build/bin"

if [ -x "$bin/pivex" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$bin/pivex"
fi

if [ -x "$bin/pivex" ]; then
  echo "Pas d'affichage graphique : détourage de la série d'exemple avec pivex-batch."
else
  echo "Fenêtre non construite : détourage de la série d'exemple avec pivex-batch."
fi
"$bin/pivex-batch" --hg 150,140 --hd 650,142 --bg 153,470 --bd 650,470 "$bin/exemple/ECRAN01.bmp"
echo "Fichiers détourés (RgECRAN01.bmp, RgECRAN01.jpg...) dans $(cd "$bin/exemple" && pwd)"
