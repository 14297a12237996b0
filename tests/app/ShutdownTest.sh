#!/bin/bash
# The end of a real meter process, with a settings record it cannot write:
#   ShutdownTest.sh <korvane-zivav executable> <kz_notification_recorder>
# SIGTERM must end it within a second with status 0 and the run's traffic in
# its history, the failed save said on standard error and, where a desktop
# notification service answers on the session bus, in a notification; a
# service that never answers must not hold the end up. When the X server dies, the
# last minute's traffic must be in the history as well.
#
# Runs in a network namespace of its own (root only; exits 77 without it),
# where datagrams sent out of a veth end are the only traffic the meter sees,
# and starts its own X server (Xvfb) for each run, so that the meter shows
# real windows and boxes.
set -u
METER=$1
RECORDER=$2
if [ "${KZ_SHUTDOWN_TEST_IN_NAMESPACE:-}" != 1 ]; then
    [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null ||
        { echo "skipped: needs root allowed to make a network namespace"; exit 77; }
    KZ_SHUTDOWN_TEST_IN_NAMESPACE=1 exec unshare -n "$0" "$@"
fi

TMP=$(mktemp -d /tmp/kz-shutdown.XXXXXX)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/e2e-checks.sh"
portable_meter "$TMP" "$METER"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORM
FAILED=0

# Traffic: datagrams out of a veth end to a neighbour with a fixed address, so
# that each one leaves (and is counted) without waiting for ARP.
ip link set lo up &&
    ip link add kzsd0 type veth peer name kzsd1 &&
    ip addr add 10.77.0.1/24 dev kzsd0 && ip link set kzsd0 up && ip link set kzsd1 up &&
    ip neigh add 10.77.0.2 lladdr 02:00:00:00:00:02 dev kzsd0 nud permanent ||
    { echo "FAIL cannot make the veth pair"; exit 1; }
python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
while True:
    s.sendto(b"k" * 1000, ("10.77.0.2", 9))
    time.sleep(0.01)' &
PIDS+=($!)

# An X server of its own on a free display; XPID and DISPLAY name it.
start_x() {
    local n
    for _ in $(seq 50); do
        n=$((100 + RANDOM % 900))
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$TMP/xvfb.log" 2>&1 &
        XPID=$!
        PIDS+=("$XPID")
        if until_ok 15 xdpyinfo -display ":$n"; then
            export DISPLAY=":$n"
            return 0
        fi
        kill -9 "$XPID" 2>/dev/null
    done
    echo "FAIL no X server came up"
    exit 1
}
stop_x() { kill -9 "$XPID" 2>/dev/null; wait "$XPID" 2>/dev/null; }

# The bytes the history holds for the sum of all interfaces (0 before the
# meter's first write has made the file).
history_bytes() {
    python3 - "$TMP/data/history.sqlite" <<'PY'
import os, sqlite3, sys
if not os.path.exists(sys.argv[1]):
    print(0)
    sys.exit()
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
print(db.execute("SELECT COALESCE(SUM(b.down + b.up), 0) FROM buckets b"
                 " JOIN interfaces i ON i.id = b.interface WHERE i.name = 'all'").fetchone()[0])
PY
}

# Starts the meter on a new history and waits for a few seconds of traffic
# (the history file is made at the first write, a minute in or at the end).
start_meter() {
    rm -rf "$TMP/data"
    "$TMP/bin/korvane-zivav" >"$TMP/meter.log" 2>&1 &
    PID=$!
    PIDS+=("$PID")
    until_ok 20 sh -c "xdotool search --onlyvisible --name '^Korvane Zivav\$' | grep -q ." ||
        { cat "$TMP/meter.log"; echo "FAIL no meter window"; exit 1; }
    sleep 2.5
}

# Waits up to $1 ms for the meter to end; sets CODE (its status, or
# "running") and ELAPSED_MS.
wait_for_end() {
    local start now
    start=$(date +%s%N)
    CODE=running
    while :; do
        now=$(date +%s%N)
        ELAPSED_MS=$(((now - start) / 1000000))
        if ! kill -0 "$PID" 2>/dev/null || [ "$(ps -o stat= -p "$PID")" = Z ]; then
            wait "$PID"
            CODE=$?
            return
        fi
        [ "$ELAPSED_MS" -ge "$1" ] && return
        sleep 0.02
    done
}

expect() { # description, command...
    if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; FAILED=1; fi
}

# The first start writes the record; then it is made read-only, so that
# every save at the end fails.
start_x
start_meter
kill -TERM "$PID"
wait_for_end 10000
[ -s "$TMP/config/config.kmr" ] || { cat "$TMP/meter.log"; echo "FAIL no settings record"; exit 1; }
chmod 0444 "$TMP/config/config.kmr"
RECORD=$(od -An -tx1 "$TMP/config/config.kmr")

# Each way of ending by SIGTERM: no session bus, a bus with a notification
# service, a bus whose notification service takes the call and never answers.
# (A bus that accepts connections and never answers at all is no case here:
# Qt's own tray support then blocks the start, long before any end.)
for bus in none recorder hung; do
    rm -f "$TMP/notified" "$TMP/notified.ready"
    case $bus in
        none) unset DBUS_SESSION_BUS_ADDRESS ;;
        recorder | hung)
            dbus-daemon --session --nofork --address="unix:path=$TMP/bus-$bus" >"$TMP/dbus.log" 2>&1 &
            PIDS+=($!)
            until_ok 10 test -S "$TMP/bus-$bus" || { cat "$TMP/dbus.log"; echo "FAIL no bus"; exit 1; }
            export DBUS_SESSION_BUS_ADDRESS="unix:path=$TMP/bus-$bus"
            "$RECORDER" "$TMP/notified" $([ $bus = hung ] && echo --hang) &
            PIDS+=($!)
            until_ok 10 test -e "$TMP/notified.ready" || { echo "FAIL the recorder did not start"; exit 1; }
            ;;
    esac
    start_meter
    BEFORE=$(history_bytes)
    kill -TERM "$PID"
    wait_for_end 1000
    expect "[$bus bus] SIGTERM ends the meter within a second (${ELAPSED_MS} ms)" test "$CODE" != running
    [ "$CODE" = running ] && { kill -9 "$PID"; wait "$PID" 2>/dev/null; }
    expect "[$bus bus] with status 0 (status $CODE)" test "$CODE" = 0
    AFTER=$(history_bytes)
    expect "[$bus bus] the run's last traffic is written ($BEFORE bytes before the end, $AFTER after)" \
        test "$AFTER" -gt "$BEFORE"
    expect "[$bus bus] the failed save is said on standard error" grep -q 'config.kmr' "$TMP/meter.log"
    expect "[$bus bus] the record is left as it was" test "$(od -An -tx1 "$TMP/config/config.kmr")" = "$RECORD"
    if [ "$bus" != none ]; then
        expect "[$bus bus] the desktop's notification tells of the failed save" \
            grep -q 'config.kmr' "$TMP/notified"
    fi
    [ "$FAILED" = 0 ] || cat "$TMP/meter.log"
done
unset DBUS_SESSION_BUS_ADDRESS

# Exit from the menu (its Ctrl+X) with the record still read-only: the
# history is written and the end is told before the box comes up, the box
# is transient for the meter, and the meter ends once it is answered (or
# when a signal comes while it is shown).
for answer in key signal; do
    start_meter
    BEFORE=$(history_bytes)
    METER_WINDOW=$(xdotool search --onlyvisible --name '^Korvane Zivav$' | head -1)
    expect "[exit by $answer] the meter's window is found" test -n "$METER_WINDOW"
    xdotool windowfocus --sync "$METER_WINDOW" key ctrl+x
    box() { xdotool search --onlyvisible --name '^Korvane Zivav$' | grep -v "^$METER_WINDOW\$" | head -1; }
    until_ok 10 sh -c "xdotool search --onlyvisible --name '^Korvane Zivav\$' | grep -qv '^$METER_WINDOW\$'"
    BOX=$(box)
    expect "[exit by $answer] a box is shown after Exit" test -n "$BOX"
    if [ -n "$BOX" ]; then
        expect "[exit by $answer] the box is transient for the meter" \
            sh -c "xprop -id $BOX WM_TRANSIENT_FOR | grep -qi \"$(printf '0x%x' "$METER_WINDOW")\""
    fi
    AFTER=$(history_bytes)
    expect "[exit by $answer] the history is written before the box ($BEFORE bytes before, $AFTER with the box up)" \
        test "$AFTER" -gt "$BEFORE"
    expect "[exit by $answer] the failed save is told before the box" grep -q 'config.kmr' "$TMP/meter.log"
    if [ "$answer" = key ]; then
        xdotool windowfocus --sync "$BOX" key Return
    else
        kill -TERM "$PID"
    fi
    wait_for_end 5000
    expect "[exit by $answer] the meter ends once the box is answered (status $CODE)" test "$CODE" = 0
    [ "$CODE" = running ] && { kill -9 "$PID"; wait "$PID" 2>/dev/null; }
done

# The X server dies under a running meter: Qt ends the process at once, and
# the last minute's traffic must still reach the history.
start_meter
BEFORE=$(history_bytes)
stop_x
wait_for_end 10000
expect "the meter ends when its X server dies (status $CODE)" test "$CODE" != running
AFTER=$(history_bytes)
expect "the last minute is written when the X server dies ($BEFORE bytes before, $AFTER after)" \
    test "$AFTER" -gt "$BEFORE"
[ "$FAILED" = 0 ] || { cat "$TMP/meter.log"; exit 1; }
echo "PASS"
