#!/usr/bin/env bash
# Makes the Debian packages of a build tree in a scratch folder and checks
# them: the files each holds, dependencies computed from the linked libraries
# and all known to apt, pivex-batch pulling in no Qt library, the programs
# hardened and stripped as Debian's own (stack protector, fortified calls,
# full RELRO with immediate binding, no .comment section), and lintian
# reporting no error and none of its hardening tags (its other warnings are
# printed). Exits 77, a visible skip, when a tool is missing.
set -euo pipefail
build=${1:?usage: check-package.sh BUILD_DIR}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian apt-cache readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; exit 1; }
window=$(ls "$work"/pivex_*_*.deb)
batch=$(ls "$work"/pivex-batch_*_*.deb)
[ "$(ls "$work"/*.deb | wc -l)" -eq 2 ] || { echo "not two packages:" "$work"/*.deb; exit 1; }
echo "packages: $(basename "$window") $(basename "$batch")"

status=0
fail() {
  echo "$*"
  status=1
}

# The files of each package, and no file of one in the other.
check_contents() {
  local deb=$1
  shift
  local contents
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for file in "$@"; do
    grep -qxF "$file" <<<"$contents" || fail "missing from $(basename "$deb"): $file"
  done
  grep -E '^\./usr/(bin|share/man/man1)/.' <<<"$contents" | sort >"$work/$(basename "$deb").programs"
}
check_contents "$window" ./usr/bin/pivex ./usr/share/applications/pivex.desktop \
  ./usr/share/icons/hicolor/scalable/apps/pivex.svg ./usr/share/metainfo/fr.exemple.pivex.metainfo.xml \
  ./usr/share/man/man1/pivex.1.gz ./usr/share/doc/pivex/copyright ./usr/share/doc/pivex/changelog.gz
check_contents "$batch" ./usr/bin/pivex-batch ./usr/share/man/man1/pivex-batch.1.gz \
  ./usr/share/doc/pivex-batch/copyright ./usr/share/doc/pivex-batch/changelog.gz
[ "$(cat "$work/$(basename "$window").programs")" = "$(printf '%s\n' ./usr/bin/pivex ./usr/share/man/man1/pivex.1.gz)" ] ||
  fail "pivex holds other programs or pages: $(cat "$work/$(basename "$window").programs")"
[ "$(cat "$work/$(basename "$batch").programs")" = "$(printf '%s\n' ./usr/bin/pivex-batch ./usr/share/man/man1/pivex-batch.1.gz)" ] ||
  fail "pivex-batch holds other programs or pages: $(cat "$work/$(basename "$batch").programs")"

# Dependencies: computed, known to apt; the command's without Qt, even
# through the packages it depends on.
names() { sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$1"; }
window_depends=$(dpkg-deb -f "$window" Depends)
batch_depends=$(dpkg-deb -f "$batch" Depends)
echo "pivex Depends: $window_depends"
echo "pivex-batch Depends: $batch_depends"
for library in libc6 libstdc++6 libjpeg62-turbo libspng0 libdeflate0 libqt6widgets6 libqt6svg6; do
  grep -q "\b$library\b" <<<"$window_depends" || fail "pivex: not computed: $library"
done
for library in libc6 libstdc++6 libjpeg62-turbo libspng0 libdeflate0; do
  grep -q "\b$library\b" <<<"$batch_depends" || fail "pivex-batch: not computed: $library"
done
grep -q 'pivex' <<<"$window_depends$batch_depends" && fail "one package depends on the other"
for package in $(names "$window_depends, $(dpkg-deb -f "$window" Recommends), $batch_depends"); do
  apt-cache show "$package" >/dev/null 2>&1 || fail "unknown to apt: $package"
done
# What a desktop without X needs (Qt's Wayland platform) and what opens the
# about window's mail link (xdg-open) are recommended.
window_recommends=$(dpkg-deb -f "$window" Recommends)
for package in qt6-wayland xdg-utils; do
  grep -q "\b$package\b" <<<"$window_recommends" || fail "pivex does not recommend $package"
done

# Both descriptions name the two formats a series can be in.
for deb in "$window" "$batch"; do
  description=$(dpkg-deb -f "$deb" Description | tr '\n' ' ')
  for format in BMP PNG; do
    grep -q "\b$format\b" <<<"$description" || fail "$(basename "$deb"): the description does not name $format"
  done
done
# shellcheck disable=SC2046
pulled=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $(names "$batch_depends") | grep -v '^ ' | sort -u)
qt=$(grep -iE '^(libqt|qt6|qt5)' <<<"$pulled" || true)
[ -z "$qt" ] || fail "pivex-batch pulls in Qt: $qt"

# The programs as the packages hold them.
for deb in "$window" "$batch"; do
  dpkg-deb -x "$deb" "$work/root"
done
for program in pivex pivex-batch; do
  file="$work/root/usr/bin/$program"
  sections=$(readelf -W -S "$file")
  dynamic=$(readelf -W -d "$file")
  symbols=$(readelf -W --dyn-syms "$file")
  headers=$(readelf -W -l "$file")
  grep -q ' \.comment ' <<<"$sections" && fail "$program keeps its .comment section"
  grep -q ' \.symtab ' <<<"$sections" && fail "$program keeps its symbol table"
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$program: no RELRO"
  grep -qE 'FLAGS.*\bNOW\b|BIND_NOW' <<<"$dynamic" || fail "$program: no immediate binding"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program: no stack protector"
  grep -oE '__[a-z0-9_]+_chk\b' <<<"$symbols" | grep -qv '^__stack_chk_fail$' ||
    fail "$program: no fortified call"
done

lintian_status=0
lintian -I --fail-on error "$window" "$batch" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports an error"
for tag in hardening-no-relro hardening-no-bindnow hardening-no-fortify-functions hardening-no-pie \
  binary-has-unneeded-section unstripped-binary-or-object; do
  grep -q "$tag" "$work/lintian.log" && fail "lintian: $tag"
done
exit $status
