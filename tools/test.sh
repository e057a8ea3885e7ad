#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then builds and runs every test: the whole suite in the dev preset
# and under the address and undefined-behaviour sanitizers, each test in its own process and
# each test program once more whole, as one process; the programs without Qt whole under the
# thread sanitizer; the Debian package, checked and its programs run (tools/check_package.sh);
# then the fuzzers for a bounded time.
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
tools/check_package.sh
if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz" >&2
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-60}"
fi
