#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then builds and runs every test: the whole suite in the dev preset
# and under the address and undefined-behaviour sanitizers, each test in its own process and
# each test program once more whole, as one process; the programs without Qt whole under the
# thread sanitizer; the Debian package, checked and its programs run (tools/check_package.sh);
# the README's run route on a fresh Debian 12 (tools/fresh_debian.sh, skipped where debootstrap
# cannot run) and the source package built in one (tools/build_source_package.sh, as root); then
# the fuzzers for a bounded time. Every build here fails on a warning.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
for preset in dev asan tsan; do
  echo "== $preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" --parallel "$jobs"
done
echo "== package" >&2
# The package's build as check_package.sh makes it, failing on a warning (the setting stays in
# its cache; the preset leaves it off, for the users who build it).
cmake --preset package -DWARNINGS_AS_ERRORS=ON >/dev/null
tools/check_package.sh
echo "== fresh Debian: the run route" >&2
tools/fresh_debian.sh run
echo "== fresh Debian: the source package" >&2
# Built from a chroot made anew, as a build daemon builds it: nothing kept from an earlier run.
if [ "$(id -u)" -eq 0 ]; then
  scratch=$(mktemp -d)
  FRESH=1 tools/build_source_package.sh "$scratch"
  rm -rf "$scratch"
else
  echo "skipped: the source package's chroot build needs root (debootstrap, chroot)" >&2
fi
if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz" >&2
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-60}"
fi
