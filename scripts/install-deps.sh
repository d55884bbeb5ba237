#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Given package names, installs those instead (the benchmark passes its own).
set -euo pipefail
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
  cmake g++ make pkg-config clang libclang-rt-14-dev clang-format clang-tidy
  qt6-base-dev qt6-translations-l10n libqt6svg6 libgl-dev
  libjpeg62-turbo-dev libspng-dev zlib1g-dev libgtest-dev
  fonts-liberation2 fonts-urw-base35
  xvfb xauth openbox xdotool x11-utils
  libreoffice-writer-nogui poppler-utils abiword pandoc unrtf
  groff-base dpkg-dev file lintian
  acl bindfs fuse3
  python3-pil
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installation des paquets manquants : ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
