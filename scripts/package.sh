#!/bin/sh
# Builds the Debian package: a release build in build-package (or the folder
# given) with Debian's hardening flags, then CPack. Prints the package's path;
# install it with: apt-get install ./build-package/korvane-zivav_*.deb
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-package}
"$ROOT/scripts/install-deps.sh" >&2
# Debian's flags for packages, with every hardening feature (bindnow too).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS)
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKZ_BUILD_TESTS=OFF -DKZ_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >&2
cmake --build "$BUILD" -j"$(nproc)" >&2
rm -f "$BUILD"/korvane-zivav_*.deb
cmake --build "$BUILD" --target package >&2
ls "$BUILD"/korvane-zivav_*.deb
