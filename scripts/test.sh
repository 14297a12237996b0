#!/bin/sh
# Quick start, command 2: install what is missing, build, run every test:
# the whole suite (unit, widget, real-kernel and end-to-end tests), then the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the threaded tests under ThreadSanitizer. Between the first suite and
# the sanitizers, the fuzz targets run briefly (scripts/fuzz.sh) and the
# Debian package is made, installed, run and purged.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=$(nproc)
"$ROOT/scripts/install-deps.sh"

# One build and its tests, by the presets of CMakePresets.json (configure,
# build and test presets of the same name).
run_suite() { # preset
    preset=$1
    echo "== build-$preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$JOBS"
    if [ "$preset" = ci ]; then
        # The include edges between folders, and what the scope's and the
        # settings record's tests link.
        echo "== layout"
        "$ROOT/scripts/check-layout.sh" "$ROOT/build-ci"
    fi
    ctest --preset "$preset"
}

cd "$ROOT"
run_suite ci
# Each fuzz target for a short while, from its seed corpus (clang build).
echo "== fuzz"
"$ROOT/scripts/fuzz.sh"
# The Debian package made from that build: installed, run as an ordinary
# user, purged.
echo "== package"
"$ROOT/tests/package/PackageStage.sh" "$ROOT/build-ci"
# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (all
# but the kernel and end-to-end tests), then the threaded ones under
# ThreadSanitizer.
run_suite asan
run_suite tsan
echo "All test suites passed."
