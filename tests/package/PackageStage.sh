#!/bin/bash
# The Debian package, end to end, on this machine (as root):
#   PackageStage.sh <build dir>
# Makes the package from the build, installs it with apt-get, runs
# /usr/bin/korvane-zivav as an unprivileged user on a virtual display (it
# starts, shows no error box, keeps its settings in that user's XDG config
# folder, and SIGTERM ends it with 0 through the same path as Exit), finds
# the stat tool's manual page, then purges the package and checks that
# nothing it installed is left.
# Leaves the machine as it found it: a package installed here is purged on
# any failure.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
USER_ID=65534

# The part that runs inside the X session (see the end of this file).
if [ "${1:-}" = --in-session ]; then
    TMP=$2
    source "$HERE/../support/e2e-checks.sh"
    HOMEDIR="$TMP/home"
    RECORD="$HOMEDIR/.config/korvane-zivav/config.kmr"
    setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups \
        env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$HOMEDIR" \
        XDG_CONFIG_HOME="$HOMEDIR/.config" XDG_DATA_HOME="$HOMEDIR/.local/share" \
        XDG_RUNTIME_DIR="$TMP/runtime" /usr/bin/korvane-zivav >"$TMP/meter.log" 2>&1 &
    PID=$!
    meter_window() { xdotool search --onlyvisible --pid "$PID" --name '^Korvane Zivav$' | head -1; }
    record_written() { [ "$(stat -c %s "$RECORD" 2>/dev/null)" = 44 ]; }
    # Every window of the meter's that the window manager shows, by its type:
    # the meter is a utility window; an error or warning box is a dialog.
    dialogs() {
        local w
        for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
            xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG && echo "$w"
        done
    }
    check "the meter shows its window" until_ok 30 meter_window
    check "it writes its settings record" until_ok 10 record_written
    sleep 1 # a box raised at the first tick would be up by now
    check "no error or warning box" test -z "$(dialogs)"
    check "the record is the user's own" test "$(stat -c %u "$RECORD" 2>/dev/null)" = $USER_ID
    import -window root "$TMP/screen.png" 2>/dev/null
    kill -TERM "$PID"
    for _ in $(seq 200); do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
    wait "$PID"
    CODE=$?
    check "SIGTERM ends it with status 0" test "$CODE" = 0
    check "the record is still there after the end" record_written
    check "nothing printed as an error" \
        bash -c "! grep -q '^Korvane Zivav: \|^Application Error: ' '$TMP/meter.log'"
    [ "$FAILED" = 0 ] || sed 's/^/  | /' "$TMP/meter.log"
    echo "$PASSED passed, $FAILED failed in the session"
    [ "$FAILED" = 0 ]
    exit $?
fi

BUILD=${1:?usage: PackageStage.sh <build dir>}
[ "$(id -u)" = 0 ] || { echo "PackageStage: needs root (apt-get, setpriv)" >&2; exit 1; }
if dpkg-query -W -f='${Status}' korvane-zivav 2>/dev/null | grep -q 'install ok installed'; then
    echo "PackageStage: korvane-zivav is installed already; purge it first (apt-get purge korvane-zivav)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
TMP=$(mktemp -d /tmp/kz-package.XXXXXX)
INSTALLED=0
cleanup() {
    if [ "$INSTALLED" = 1 ]; then
        apt-get -o DPkg::Lock::Timeout=600 purge -y -q korvane-zivav </dev/null >/dev/null 2>&1
    fi
    rm -rf "$TMP"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
DEB="$BUILD/korvane-zivav_${VERSION}_$(dpkg --print-architecture).deb"
rm -f "$BUILD"/korvane-zivav_*.deb
cmake --build "$BUILD" --target package >"$TMP/package.log" 2>&1 ||
    { cat "$TMP/package.log"; fail "the package target"; }
[ -f "$DEB" ] || fail "no $DEB; made: $(ls "$BUILD"/*.deb 2>/dev/null)"
echo "ok   made $(basename "$DEB")"
dpkg-deb -f "$DEB" Depends | grep -q libqt6widgets6 || fail "Depends lacks the Qt libraries"
dpkg-deb -c "$DEB" | awk '{print $NF}' | sed 's|^\./|/|' >"$TMP/paths"

# Slim container images tell dpkg to leave manual pages out; ours are part
# of what is checked.
apt-get -o DPkg::Lock::Timeout=600 -o 'DPkg::Options::=--path-include=/usr/share/man/man1/korvane-zivav*' \
    install -y -q --no-install-recommends "$DEB" </dev/null >"$TMP/apt.log" 2>&1 ||
    { cat "$TMP/apt.log"; fail "apt-get install"; }
INSTALLED=1
[ "$(dpkg-query -W -f='${Version}' korvane-zivav)" = "$VERSION" ] || fail "installed version"
echo "ok   installed with apt-get"

chmod 755 "$TMP"
mkdir -m 700 "$TMP/home" "$TMP/runtime"
chown "$USER_ID:$USER_ID" "$TMP/home" "$TMP/runtime"
"$ROOT/scripts/xsession.sh" -t 120 -- "$HERE/PackageStage.sh" --in-session "$TMP" ||
    fail "the installed meter under the virtual display"

man -w korvane-zivav-stat >/dev/null || fail "man -w korvane-zivav-stat"
echo "ok   man -w korvane-zivav-stat: $(man -w korvane-zivav-stat)"

# The exporter's units: installed, valid as systemd reads them, enabled by
# nothing; and the installed exporter serves as an unprivileged user.
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify --man=no /usr/lib/systemd/system/korvane-zivav-exporter.service \
        /usr/lib/systemd/system/korvane-zivav-exporter.socket >"$TMP/verify.log" 2>&1 ||
        { cat "$TMP/verify.log"; fail "systemd-analyze verify of the exporter's units"; }
fi
ENABLED=$(find /etc/systemd -name 'korvane-zivav-exporter.*' 2>/dev/null)
[ -z "$ENABLED" ] || fail "the package enabled: $ENABLED"
setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups env -i PATH=/usr/bin:/bin \
    HOME=/nonexistent /usr/bin/korvane-zivav-stat --serve 127.0.0.1:0 2>"$TMP/exporter.log" &
EXPORTER=$!
for _ in $(seq 100); do grep -q serving "$TMP/exporter.log" && break; sleep 0.1; done
PORT=$(sed -n 's|.*serving http://127.0.0.1:\([0-9]*\)/metrics.*|\1|p' "$TMP/exporter.log")
python3 -c "import sys, urllib.request; t = urllib.request.urlopen('http://127.0.0.1:%s/metrics' % sys.argv[1], timeout=10).read().decode(); assert 'korvane_zivav_receive_bytes_total{interface=\"all\"}' in t, t" "$PORT" ||
    { kill "$EXPORTER"; fail "the installed exporter, as user $USER_ID: $(cat "$TMP/exporter.log")"; }
kill -TERM "$EXPORTER"
wait "$EXPORTER" || fail "the installed exporter did not end with 0 on SIGTERM"
echo "ok   the exporter's units are valid and not enabled; the exporter serves as user $USER_ID"

apt-get -o DPkg::Lock::Timeout=600 purge -y -q korvane-zivav </dev/null >"$TMP/apt.log" 2>&1 ||
    { cat "$TMP/apt.log"; fail "apt-get purge"; }
INSTALLED=0
# Files must be gone; a folder may stay only when something else still uses
# it (it is not empty, or another package owns it).
LEFT=""
while read -r path; do
    path=${path%/}
    [ -n "$path" ] && [ "$path" != / ] || continue
    if [ -L "$path" ] || [ -f "$path" ]; then
        LEFT="$LEFT $path"
    elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
        LEFT="$LEFT $path/"
    fi
done <"$TMP/paths"
[ -z "$LEFT" ] || fail "left after the purge:$LEFT"
echo "ok   purged; nothing of the package is left"
echo "PASS: the package installs, runs as an ordinary user, and purges cleanly"
