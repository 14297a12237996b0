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

run_suite() { # build-dir ctest-args... ; cmake options come from $OPTS
    dir=$1; shift
    echo "== $dir"
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja $OPTS >/dev/null
    cmake --build "$ROOT/$dir" -j"$JOBS"
    (cd "$ROOT/$dir" && ctest --output-on-failure --no-tests=error "$@")
}

OPTS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZ_WERROR=ON" run_suite build-ci
# Each fuzz target for a short while, from its seed corpus (clang build).
echo "== fuzz"
"$ROOT/scripts/fuzz.sh"
# The Debian package made from that build: installed, run as an ordinary
# user, purged.
echo "== package"
"$ROOT/tests/package/PackageStage.sh" "$ROOT/build-ci"
OPTS="-DCMAKE_BUILD_TYPE=Debug -DKZ_SANITIZE=ON -DKZ_BUILD_BENCH=OFF -DKZ_E2E=OFF" \
    run_suite build-asan -LE 'e2e|kernel'
OPTS="-DCMAKE_BUILD_TYPE=Debug -DKZ_TSAN=ON -DKZ_BUILD_BENCH=OFF -DKZ_E2E=OFF" \
    run_suite build-tsan -L threads
echo "All test suites passed."
