#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   install-deps.sh          what building and running need (make run, make
#                            install, make package)
#   install-deps.sh --test   that, and what the tests add (make test, make
#                            bench, make fuzz)
#   install-deps.sh PKG...   those packages (the benchmark passes its own)
# scripts/download-size.py tells what each list downloads on a fresh machine.
set -euo pipefail

# Building and running: the compiler and CMake, Qt, libjpeg-turbo, libspng,
# libdeflate, the fonts the window asks for, and what makes the Debian package
# (dpkg-buildflags, dpkg-shlibdeps, file).
run_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-translations-l10n libqt6svg6 libgl-dev
  libjpeg62-turbo-dev libspng-dev libdeflate-dev zlib1g-dev
  fonts-liberation2 fonts-urw-base35
  dpkg-dev file
)
# Testing: GoogleTest, clang for the fuzz targets and the checks of the
# sources, a desktop of its own (Xvfb, openbox, xdotool, xprop), the word
# processors and converters that open the picture documents (LibreOffice with
# poppler, AbiWord, pandoc, unrtf), groff for the manual pages, the validators
# of the package, the menu entry and its description, what the save tests
# use (access lists, a FUSE mount), Pillow, whose PNG files the crop PNG
# files are measured against and which reads their chunks back,
# libjpeg-turbo's cjpeg, whose file of the same pixels the JPEG crop must be,
# Qt's Wayland platform, which the start tests must meet as a user's desktop
# has it, weston (a Wayland desktop without a screen, where Qt draws the
# title bars), and the accessibility bus with its reader (the window read as
# a screen reader reads it).
test_packages=(
  libgtest-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  xvfb xauth openbox xdotool x11-utils
  libreoffice-writer-nogui poppler-utils abiword pandoc unrtf
  groff-base
  lintian desktop-file-utils appstream
  acl bindfs fuse3
  python3-pil libjpeg-turbo-progs
  qt6-wayland weston
  dbus-daemon at-spi2-core python3-pyatspi
)

if [ $# -eq 0 ]; then
  packages=("${run_packages[@]}")
elif [ "$1" = --test ]; then
  packages=("${run_packages[@]}" "${test_packages[@]}")
else
  packages=("$@")
fi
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
