#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots of Songlift on the sample player under a virtual X server on the
# first free display from SCREENSHOT_DISPLAY (77) up: the selection window, then the progress
# window once the recovery is done.
#   WITH_XVFB=1 tools/deps.sh && tools/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset run >/dev/null
cmake --build --preset run --target songlift make_sample_player >/dev/null
root=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$root"' EXIT
build/run/tools/make_sample_player "$root" >/dev/null

display=${SCREENSHOT_DISPLAY:-77}
while :; do
  if [ ! -e "/tmp/.X$display-lock" ] && [ ! -e "/tmp/.X11-unix/X$display" ]; then
    Xvfb ":$display" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
    server=$!
    sleep 1
    kill -0 "$server" 2>/dev/null && break  # another server may have taken it meanwhile
  fi
  display=$((display + 1))
  [ "$display" -lt 200 ] || { echo "no free X display" >&2; exit 1; }
done
export DISPLAY=:$display
SANDBOX_ROOT=$root HOME=$root/home QT_QPA_PLATFORM=xcb build/run/recovery/desktop/songlift &
sleep 2
import -window root docs/selection-window.png && convert docs/selection-window.png -trim +repage docs/selection-window.png
xdotool key Return
sleep 3
import -window root docs/progress-window.png && convert docs/progress-window.png -trim +repage docs/progress-window.png
echo "docs/selection-window.png docs/progress-window.png"
