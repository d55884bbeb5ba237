#!/usr/bin/env bash
# Makes the Debian package of a build tree in a scratch folder and checks it:
# the files it holds, dependencies computed from the linked libraries and all
# known to apt, and no lintian error (its warnings are printed). Exits 77, a
# visible skip, when a tool is missing.
set -euo pipefail
build=${1:?usage: check-package.sh BUILD_DIR}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian apt-cache; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/pivex_*_*.deb)
echo "package: $(basename "$deb")"

status=0
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/pivex ./usr/bin/pivex-batch ./usr/share/applications/pivex.desktop \
  ./usr/share/icons/hicolor/scalable/apps/pivex.svg ./usr/share/man/man1/pivex.1.gz \
  ./usr/share/man/man1/pivex-batch.1.gz ./usr/share/doc/pivex/copyright \
  ./usr/share/doc/pivex/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || { echo "missing from the package: $file"; status=1; }
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libjpeg62-turbo libspng0 libqt6widgets6; do
  grep -q "\b$library\b" <<<"$depends" || { echo "not computed: $library"; status=1; }
done
for package in $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends, $(dpkg-deb -f "$deb" Recommends)"); do
  apt-cache show "$package" >/dev/null 2>&1 || { echo "unknown to apt: $package"; status=1; }
done

lintian_status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || { echo "lintian reports an error"; status=1; }
exit $status
