#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing: those that building and running the programs
# need (tools/run.sh), and with "test" also those that the tests and the package's checks need
# (tools/test.sh).
#   tools/deps.sh [test]
set -euo pipefail

# Building and running: the compiler and build tools, Qt, libmount, TagLib and zlib; xdg-utils
# shows folders, Qt's SVG plugins draw the window icon; Qt's translation tools (lupdate, lrelease
# and their CMake functions) build the programs' catalogues, and Qt's own catalogues give its
# dialogs' texts in the user's language.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6svg6 zlib1g-dev libmount-dev libtag1-dev xdg-utils
          qt6-l10n-tools qt6-tools-dev qt6-translations-l10n)
# Testing: clang with its sanitizer runtimes for the fuzzers, the test and benchmark frameworks,
# python3 for the tests' own tools, expat for the property-list fuzzer; xvfb, openbox, xdotool
# and xauth run the tests that drive Songlift with real pointer input; python3-fusepy and fuse3
# the faulty player of the tests (tests/tools/faulty_player.py); fusefat, dosfstools and mtools,
# exfat-fuse and exfatprogs the tests on the FAT32 and exFAT of real players; dbus-daemon's
# dbus-run-session a session bus of the tests' own for Tracebox's notifications; dpkg-dev,
# lintian, desktop-file-utils, appstream, librsvg2-bin (the icons' PNGs), man-db and systemd
# (systemd-analyze) build and check the package.
test_packages=(clang libclang-rt-14-dev python3 libgtest-dev libbenchmark-dev libexpat1-dev
               xvfb openbox xdotool xauth
               python3-fusepy fuse3 fusefat dosfstools mtools exfat-fuse exfatprogs
               dbus-daemon python3-pyatspi at-spi2-core
               dpkg-dev lintian desktop-file-utils appstream librsvg2-bin man-db systemd)
case "${1:-}" in
  "") ;;
  test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: tools/deps.sh [test]" >&2; exit 2 ;;
esac
# The README's screenshots: a virtual X server, the key press and ImageMagick.
[ "${WITH_XVFB:-0}" = 1 ] && packages+=(xvfb xdotool imagemagick)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -q >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
