#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when any is missing.
set -euo pipefail

# xvfb, openbox, xdotool and xauth run the tests that drive Songlift with real pointer input;
# python3-fusepy and fuse3 the faulty player of the tests (tests/tools/faulty_player.py); fusefat,
# dosfstools and mtools, exfat-fuse and exfatprogs the tests on the FAT32 and exFAT of real players.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 qt6-base-dev zlib1g-dev libgtest-dev libbenchmark-dev libexpat1-dev
          libmount-dev libtag1-dev xdg-utils xvfb openbox xdotool xauth python3-fusepy fuse3
          fusefat dosfstools mtools exfat-fuse exfatprogs)
# dbus-daemon's dbus-run-session gives the tests of Tracebox's notifications a session bus of their own.
packages+=(dbus-daemon)
[ "${WITH_XVFB:-0}" = 1 ] && packages+=(imagemagick)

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
