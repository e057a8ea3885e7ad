#!/usr/bin/env bash
# Takes the README's screenshots of Songlift on the sample player under a virtual X server:
# the selection window, then the progress window once the recovery is done.
#   WITH_XVFB=1 tools/deps.sh && tools/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset dev --target songlift make-sample-player >/dev/null
root=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$root"' EXIT
build/dev/tools/make-sample-player "$root" >/dev/null
Xvfb :77 -screen 0 1024x640x24 >/dev/null 2>&1 &
sleep 1
export DISPLAY=:77
SANDBOX_ROOT=$root HOME=$root/home QT_QPA_PLATFORM=xcb build/dev/recovery/songlift &
sleep 2
import -window root docs/selection-window.png && convert docs/selection-window.png -trim +repage docs/selection-window.png
xdotool key Return
sleep 3
import -window root docs/progress-window.png && convert docs/progress-window.png -trim +repage docs/progress-window.png
echo "docs/selection-window.png docs/progress-window.png"
