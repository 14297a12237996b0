#!/bin/sh
# Installs the Debian 12 packages the meter needs to build, run and be tested,
# and only those that are missing: quick when everything is there already.
# Run as root (or through sudo). Safe to run any number of times.
set -eu

PACKAGES="
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6sql6-sqlite libsqlite3-dev libmnl-dev libjpeg62-turbo-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-dejavu-core fontconfig
  xvfb openbox trayer xdotool x11-utils imagemagick
  iproute2 procps python3 dbus-daemon
  prometheus
  dpkg-dev file lintian appstream desktop-file-utils groff-base man-db
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi

echo "install-deps: installing:$missing"
if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q </dev/null
# shellcheck disable=SC2086
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $missing </dev/null
# Build the font cache now rather than in the first X session, where openbox
# and trayer would each build it while starting (scripts/xsession.sh waits
# for that, but a fresh machine then starts its first session slowly).
if command -v fc-cache >/dev/null; then
    $SUDO fc-cache </dev/null || echo "install-deps: fc-cache failed; the first session builds the cache"
fi
