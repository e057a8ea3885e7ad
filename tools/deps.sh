#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of the named groups that are missing, with sudo when not root:
#   build    building the programs (the run preset: no tests, benchmarks or PNG icons)
#   run      building and running them (tools/run.sh); the group when none is named
#   package  building the Debian package and checking it (tools/check_package.sh)
#   test     every test, the sanitizers, the fuzzers and the package (tools/test.sh)
#   tools/deps.sh [build|run|package|test]...
# WITH_XVFB=1 adds what the README's screenshots need (tools/screenshots.sh).
set -euo pipefail

# Building: the compiler and build tools, Qt (widgets, D-Bus, and its translation tools: lupdate,
# lrelease and their CMake functions, which build the programs' catalogues), libmount, TagLib,
# zlib and expat (Tracebox reads what the player says of itself with it).
build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-l10n-tools qt6-tools-dev
       zlib1g-dev libmount-dev libtag1-dev libexpat1-dev)
# Running: xdg-utils shows folders, Qt's SVG plugins draw the window icon, and Qt's own
# catalogues give its dialogs' texts in the user's language.
run=(xdg-utils libqt6svg6 qt6-translations-l10n)
# The package: rsvg-convert draws the icons' PNGs, CPack's DEB generator reads the binaries with
# file, dpkg-dev's dpkg-shlibdeps finds their libraries and dpkg-buildflags gives Debian's
# hardening flags; lintian, desktop-file-utils, appstream, man-db and systemd (systemd-analyze)
# check what it holds.
package=(librsvg2-bin file dpkg-dev lintian desktop-file-utils appstream man-db systemd)
# Testing: clang with its sanitizer runtimes for the fuzzers, the test and benchmark frameworks,
# python3 for the tests' own tools; xvfb, openbox, xdotool and xauth run the tests that drive
# Songlift with real pointer input, python3-pyatspi and at-spi2-core read its windows through the
# accessibility bus; python3-fusepy and fuse3 the faulty player of the tests
# (tests/tools/faulty_player.py); fusefat, dosfstools and mtools, exfat-fuse and exfatprogs the
# tests on the FAT32 and exFAT of real players, with fdisk's sfdisk the partitioned images of the
# disk-image readers' tests; dbus-daemon's dbus-run-session a session bus of
# the tests' own for Tracebox's notifications; debootstrap the build of the run route on a fresh
# Debian (tools/fresh_debian.sh); gddrescue's GNU ddrescue, the yardstick that the reading of a
# dying player is measured by, run over the faulty player (those tests skip without it);
# python3-mutagen and quodlibet's operon read back the ratings Songlift writes into the songs.
test=(clang libclang-rt-14-dev python3 libgtest-dev libbenchmark-dev
      xvfb openbox xdotool xauth python3-pyatspi at-spi2-core
      python3-fusepy fuse3 fusefat dosfstools mtools exfat-fuse exfatprogs fdisk
      dbus-daemon debootstrap gddrescue python3-mutagen quodlibet)

usage="usage: tools/deps.sh [build|run|package|test]..."
[ $# -gt 0 ] || set -- run
packages=()
for group in "$@"; do
  case "$group" in
    build) packages+=("${build[@]}") ;;
    run) packages+=("${build[@]}" "${run[@]}") ;;
    package) packages+=("${build[@]}" "${package[@]}") ;;
    test) packages+=("${build[@]}" "${run[@]}" "${package[@]}" "${test[@]}") ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
# The README's screenshots: a virtual X server, the key press and ImageMagick.
[ "${WITH_XVFB:-0}" = 1 ] && packages+=(xvfb xdotool imagemagick)

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -q >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
