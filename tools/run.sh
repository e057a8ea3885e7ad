#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and starts one of the programs.
#   tools/run.sh [--build-only] [--sample [--compressed] [--keep]] [songlift|tracebox]
# --build-only installs what is missing and builds, then stops without starting the program.
# With --sample the program runs in a sandbox that holds a generated sample player (SANDBOX_ROOT
# stands in for the root of the file system, HOME is its "home" folder), and every folder the
# program asks the desktop to show is opened from the sandbox. --compressed gives the sample
# player a compressed database, as a later iPod nano keeps it. The sandbox is removed when the
# program ends, unless --keep is given.
set -euo pipefail
cd "$(dirname "$0")/.."

program=songlift
sample=0
sample_options=()
keep=0
build_only=0
usage="usage: tools/run.sh [--build-only] [--sample [--compressed] [--keep]] [songlift|tracebox]"
for argument in "$@"; do
  case "$argument" in
    --sample) sample=1 ;;
    --compressed) sample_options=(--compressed) ;;
    --keep) keep=1 ;;
    --build-only) build_only=1 ;;
    songlift|tracebox) program=$argument ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if [ "$sample" = 0 ] && { [ "$keep" = 1 ] || [ ${#sample_options[@]} -gt 0 ]; }; then
  echo "tools/run.sh: --compressed and --keep describe the sample player; use them with --sample" >&2
  exit 2
fi

# Songlift shows windows; Tracebox has none and runs anywhere.
if [ "$build_only" = 0 ] && [ "$program" = songlift ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "$program needs a desktop: no display found (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  exit 1
fi

# Only what building and running need: no tests, no benchmarks (tools/test.sh builds those).
tools/deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run --target songlift tracebox make_sample_player host_path >/dev/null
[ "$build_only" = 1 ] && exit 0
binary=build/run/recovery/desktop/songlift
[ "$program" = tracebox ] && binary=build/run/diagnostic/desktop/tracebox

if [ "$sample" = 0 ]; then
  exec "$binary"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/$program-sample-XXXXXX")
watcher=
finish() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
  if [ "$keep" = 1 ]; then
    echo "sandbox kept: $root" >&2
  else
    rm -rf "$root"
  fi
}
trap finish EXIT

build/run/tools/make_sample_player "${sample_options[@]}" "$root" >/dev/null
touch "$root/opened.log"
echo "sandbox: $root (the sample player is $root/Volumes/Sample iPod)" >&2
# Show each folder the program asks for, as the desktop would; the host says where it lies.
tail -n +1 -F "$root/opened.log" > >(while IFS=$'\t' read -r application path; do
  shown=$(SANDBOX_ROOT=$root build/run/tools/host_path "$path")
  echo "$program asked $application to show $path ($shown)" >&2
  xdg-open "$shown" >/dev/null 2>&1 || true
done) 2>/dev/null &
watcher=$!
status=0
SANDBOX_ROOT=$root HOME=$root/home "$binary" || status=$?
sleep 1  # the last request reaches the file browser
exit "$status"
