#!/bin/sh
# Quick start, command 1: install what is missing, build, install the meter
# into ./out/korvane-zivav and start it. The install gets its own config
# folder, which makes it portable: its settings live in
# ./out/korvane-zivav/config/config.kmr.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
cd "$ROOT"
# The "release" presets of CMakePresets.json: optimised, without tests.
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
cmake --install "$ROOT/build-release" --prefix "$ROOT/out/korvane-zivav" >/dev/null
mkdir -p "$ROOT/out/korvane-zivav/config"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: run the meter on a virtual display with scripts/run-virtual-display.sh"
    exit 1
fi
exec "$ROOT/out/korvane-zivav/bin/korvane-zivav"
