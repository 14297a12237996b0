#!/bin/bash
# One meter per user and display, with real processes: for each way the
# runtime folder and the fallback folder can be found, a first meter starts,
# a second start on the same display ends at once with status 0, and exactly
# one meter is left running. Then a local client floods the first meter with
# idle connections while it has few file descriptors to spare, and a second
# start must still find it.
#   SingleInstanceTest.sh <korvane-zivav executable>
set -u
EXE=$1
TMP=$(mktemp -d /tmp/kz-single.XXXXXX)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    chmod -R u+rwx "$TMP" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/e2e-checks.sh"
portable_meter "$TMP" "$EXE"
export QT_QPA_PLATFORM=offscreen DISPLAY=:41 KORVANE_ZIVAV_HISTORY=off TMPDIR="$TMP/tmp"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$TMPDIR"
FALLBACK="$TMPDIR/korvane-zivav-$(id -u)"
FAILED=0
expect() { # description, command...
    if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; FAILED=1; fi
}
not_said() { ! grep -q 'single-instance socket' "$1"; }
alive() { kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1")" != Z ]; }

# Whether something accepts connections at the socket $1 (a stale socket
# file refuses them).
listening() {
    python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$1" 2>/dev/null
}

# Starts the first meter (with the prefix command given, if any) and waits
# until it listens at $1.
start_first() {
    local socket=$1
    shift
    "$@" "$TMP/bin/korvane-zivav" >"$TMP/first.log" 2>&1 &
    FIRST=$!
    PIDS+=("$FIRST")
    until_ok 20 listening "$socket" || { cat "$TMP/first.log"; echo "FAIL no socket at $socket"; FAILED=1; }
}

# The second start: must end within a few seconds with status 0, leaving the
# first running.
second_start_finds_first() {
    local what=$1 second code=running
    "$TMP/bin/korvane-zivav" >"$TMP/second.log" 2>&1 &
    second=$!
    PIDS+=("$second")
    if until_ok 10 sh -c "! kill -0 $second 2>/dev/null || ps -o stat= -p $second | grep -q Z"; then
        wait "$second"
        code=$?
    fi
    expect "[$what] the second start ends with status 0 (status $code)" test "$code" = 0
    expect "[$what] the first meter runs on" alive "$FIRST"
    [ "$code" = running ] && kill -9 "$second"
}

stop_first() { kill -TERM "$FIRST"; wait "$FIRST" 2>/dev/null; }

# case, XDG_RUNTIME_DIR, what to set up, where the socket must be, whether a
# notice is expected
run_case() {
    local what=$1 runtime=$2 setup=$3 socket=$4 notice=$5
    rm -rf "$TMP/runtime" "$TMPDIR" && mkdir -p "$TMPDIR"
    mkdir -m 700 "$TMP/runtime"
    eval "$setup"
    if [ -n "$runtime" ]; then export XDG_RUNTIME_DIR=$runtime; else unset XDG_RUNTIME_DIR; fi
    start_first "$socket"
    second_start_finds_first "$what"
    if [ "$notice" = yes ]; then
        expect "[$what] the fallback is said on standard error" grep -q "single-instance socket is $socket" "$TMP/first.log"
        expect "[$what] said once" test "$(grep -c 'single-instance socket' "$TMP/first.log")" = 1
    else
        expect "[$what] nothing said about the socket" not_said "$TMP/first.log"
    fi
    stop_first
}

S=korvane-zivav-:41
run_case "private runtime folder" "$TMP/runtime" : "$TMP/runtime/$S" no
run_case "runtime folder unset" "" : "$FALLBACK/$S" no
run_case "read-only runtime folder" "$TMP/runtime" 'chmod 0500 "$TMP/runtime"' "$FALLBACK/$S" yes
run_case "fallback folder open to others" "" 'mkdir -m 0777 "$FALLBACK"' "$FALLBACK-1/$S" yes
run_case "stale socket of a killed meter" "$TMP/runtime" \
    'python3 -c "import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" "$TMP/runtime/$S"' \
    "$TMP/runtime/$S" no
if [ "$(id -u)" = 0 ]; then
    run_case "fallback folder another user's" "" \
        'mkdir -m 0700 "$FALLBACK" && chown 65534:65534 "$FALLBACK"' "$FALLBACK-1/$S" yes
else
    echo "skip [fallback folder another user's]: needs root to give a folder away"
fi

# The flood: 600 idle connections held by another process while the first
# meter may open only 64 files.
rm -rf "$TMP/runtime" && mkdir -m 700 "$TMP/runtime"
export XDG_RUNTIME_DIR="$TMP/runtime"
start_first "$TMP/runtime/$S" prlimit --nofile=64:64
python3 - "$TMP/runtime/$S" <<'PY' &
import socket, sys, time
held = []
end = time.monotonic() + 4
while len(held) < 600 and time.monotonic() < end:
    s = socket.socket(socket.AF_UNIX)
    s.setblocking(False)
    try:
        s.connect(sys.argv[1])
        held.append(s)
    except OSError:
        s.close()
        time.sleep(0.002)
time.sleep(60)
PY
FLOOD=$!
PIDS+=("$FLOOD")
sleep 5
expect "[flood] the first meter still has its socket" test -S "$TMP/runtime/$S"
second_start_finds_first "flood"
kill -9 "$FLOOD"
stop_first

[ "$FAILED" = 0 ] || exit 1
echo "PASS"
