#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package of both programs as a distribution would: lintian (no error, and each
# warning left is explained in docs/packaging.md), the desktop entries (desktop-file-validate, not
# even a hint), the metainfo (appstreamcli, offline), the manual pages (man, without a warning),
# the systemd user unit and the files laid out; then unpacks it into a scratch root and runs what
# it installed: Tracebox on a sandbox player, and Songlift's command line. Without an argument it
# builds the package with CPack first; with one it checks that package, as built from debian/
# (tools/build_source_package.sh). Fails on the first fault. tools/test.sh runs it;
# tools/deps.sh installs what it needs.
#   tools/check_package.sh [DEB]
set -euo pipefail
given=${1:+$(realpath "$1")}
cd "$(dirname "$0")/.."

fail() {
  echo "check_package: $*" >&2
  exit 1
}

# Built as Debian builds a package, with all of its hardening flags (the preprocessor's among the
# compiler's: CMake reads no CPPFLAGS).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
if [ -n "$given" ]; then
  # Only the sample player, for the installed Tracebox to report on.
  cmake --build --preset package --target make_sample_player
  deb=$given
else
  echo "== package: build" >&2
  cmake --build --preset package
  rm -rf build/package/deb
  cpack --preset package >/dev/null
  debs=(build/package/deb/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in build/package/deb, found: ${debs[*]}"
  deb=${debs[0]}
fi
echo "$deb" >&2
dpkg-deb --field "$deb" >&2

echo "== package: lintian" >&2
status=0
report=$(lintian --display-info --fail-on error "$deb" 2>&1) || status=$?
[ -n "$report" ] && echo "$report" >&2
[ "$status" -eq 0 ] || fail "lintian found errors (status $status)"
for tag in $(sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' <<<"$report" | sort -u); do
  grep -q -- "\`$tag\`" docs/packaging.md || fail "lintian warns $tag, which docs/packaging.md does not explain"
done

root=$(mktemp -d "${TMPDIR:-/tmp}/check-package-XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/install"
prefix=$root/install/usr
songlift_id=io.github.songlift_tracebox.Songlift
tracebox_id=io.github.songlift_tracebox.Tracebox

echo "== package: the files laid out" >&2
expected=(bin/songlift bin/tracebox lib/systemd/user/tracebox.service
          share/man/man1/songlift.1.gz share/man/man1/tracebox.1.gz
          share/doc/songlift-tracebox/copyright share/doc/songlift-tracebox/changelog.gz
          share/songlift-tracebox/translations/songlift_tracebox_de.qm
          share/songlift-tracebox/translations/songlift_tracebox_en.qm)
for id in $songlift_id $tracebox_id; do
  expected+=("share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
             "share/icons/hicolor/scalable/apps/$id.svg")
  for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$id.png")
  done
done
# The GPL's text beside the copyright file where no /usr/share/common-licenses may be; debhelper's
# package points there.
[ -n "$given" ] || expected+=(share/doc/songlift-tracebox/LICENSE)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "the package holds no /usr/$file"
done
depends=$(dpkg-deb --field "$deb" Depends)
for dependency in libqt6core6 libqt6widgets6 libmount1 libtag zlib1g xdg-utils libqt6svg6; do
  grep -qE -- "(^|, )$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

echo "== package: desktop entries, metainfo, manual pages" >&2
hints=$(desktop-file-validate "$prefix"/share/applications/*.desktop 2>&1) || fail "desktop-file-validate: $hints"
[ -z "$hints" ] || fail "desktop-file-validate: $hints"
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >&2 || fail "appstreamcli validate failed"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The user unit, with its program where the scratch root holds it.
unit=$root/tracebox.service
sed "s#^ExecStart=/usr/bin/tracebox\$#ExecStart=$prefix/bin/tracebox#" "$prefix/lib/systemd/user/tracebox.service" >"$unit"
grep -qx "ExecStart=$prefix/bin/tracebox" "$unit" || fail "tracebox.service does not start /usr/bin/tracebox"
complaints=$(systemd-analyze verify --man=no "$unit" 2>&1) || fail "systemd-analyze verify: $complaints"
[ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"

# One version everywhere: the package, the changelog, the metainfo's newest release and the
# programs themselves.
version=$(dpkg-deb --field "$deb" Version)
[ "$(dpkg-parsechangelog -l debian/changelog -S Version)" = "$version" ] ||
  fail "debian/changelog does not begin with version $version"
for id in $songlift_id $tracebox_id; do
  release=$(grep -o -m1 '<release version="[^"]*"' "$prefix/share/metainfo/$id.metainfo.xml" | cut -d'"' -f2)
  [ "$release" = "$version" ] || fail "the newest release in $id.metainfo.xml is $release, not $version"
done

echo "== package: the installed programs" >&2
missing=$(ldd "$prefix/bin/songlift" "$prefix/bin/tracebox" | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries not found: $missing"
# The window icon before the icon theme has one is built into Songlift (rcc keeps the names of
# its files in UTF-16).
strings -e b "$prefix/bin/songlift" | grep -qx "$songlift_id.svg" || fail "the installed songlift has no built-in icon"
# Answered without a display, and without waiting for a player.
for program in songlift tracebox; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$prefix/bin/$program" --version) ||
    fail "$program --version failed"
  [ "$out" = "$program $version" ] || fail "$program --version says '$out'"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$prefix/bin/$program" --help) ||
    fail "$program --help failed"
  grep -q "^Usage: $program " <<<"$out" || fail "$program --help says '$out'"
  status=0
  out=$(timeout 10 "$prefix/bin/$program" --no-such-option 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] && grep -q "^Usage: $program " <<<"$out" ||
    fail "$program --no-such-option: status $status, '$out'"
done

# Tracebox on a sandbox player: the whole report, and the request to show its folder.
box=$root/box
build/package/tools/make_sample_player "$box" >/dev/null
status=0
SANDBOX_ROOT=$box HOME=$box/home timeout 60 "$prefix/bin/tracebox" || status=$?
[ "$status" -eq 0 ] || fail "the installed tracebox ended with status $status"
for file in DebugList volumes iPodDB Songs Playlist; do
  [ -s "$box/Tracebox/$file" ] || fail "the report holds no $file"
done
grep -q "playlist passed" "$box/Tracebox/DebugList" || fail "the report's log ends early: $(cat "$box/Tracebox/DebugList")"
grep -q "/Tracebox" "$box/opened.log" || fail "tracebox asked to show no folder"
echo "check_package: $deb passed" >&2
