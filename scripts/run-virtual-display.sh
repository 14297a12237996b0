#!/bin/sh
# Runs the installed meter (scripts/start.sh installs it) on a virtual X
# display with a window manager and a system tray, for machines without a
# display. Prints the display number; stop with Ctrl+C.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
METER="$ROOT/out/korvane-zivav/bin/korvane-zivav"
[ -x "$METER" ] || { echo "Build the meter first: scripts/start.sh" >&2; exit 1; }
exec "$ROOT/scripts/xsession.sh" -- sh -c 'echo "Korvane Zivav runs on DISPLAY=$DISPLAY"; exec "$0"' "$METER"
