#!/usr/bin/env bash
# Installs the Debian packages that only the benchmark needs, only those that
# are missing: the programs it measures against, and the profilers.
set -euo pipefail
packages=(
  imagemagick python3-pil python3-numpy hyperfine time
  linux-perf valgrind
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installation des paquets manquants pour le banc d'essai : ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
