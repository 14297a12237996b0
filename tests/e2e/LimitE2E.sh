#!/bin/bash
# End-to-end check of a data limit (run it through scripts/xsession.sh):
#   LimitE2E.sh <korvane-zivav> <korvane-zivav-stat> <kz_notification_recorder>
# A limit of 5 MB on the host's end of a veth pair into a private network
# namespace; a private session bus with a recording notification service.
# Traffic to 86 % of the limit: one warning; the meter ends and
# korvane-zivav-stat --limits exits 1 and prints the usage line; the meter
# starts again (no second warning for 80 %), traffic past the limit: the
# second warning; --limits exits 2. Exactly two notifications in all.
# The limit's period is a month that ends tomorrow, so that the period's
# pace (its average over about a month) keeps the projection under the
# limit until the limit itself is passed. Needs root; exits 77 without it.
set -u
METER=$1
STAT=$2
RECORDER=$3
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through scripts/xsession.sh" >&2; exit 2; }

TMP=$(mktemp -d /tmp/kz-limit-e2e.XXXXXX)
NS="" PID="" PIDS=()
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
    [ -n "$NS" ] && ip netns del "$NS" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/e2e-checks.sh"
portable_meter "$TMP" "$METER" "$STAT"

# The veth's host end is the watched interface.
watched_veth lim 10.213.79 "$TMP/config/config.kmr"
cat >"$TMP/config/limits.conf" <<CONF
[Test]
Interface=$H       ; the veth's host end
Limit=5 MB
Direction=both
Period=month
Start=$(date -d tomorrow +%-d)   ; the period ends tomorrow
Warn=80,100
CONF

dbus-daemon --session --nofork --address="unix:path=$TMP/bus" >"$TMP/dbus.log" 2>&1 &
PIDS+=($!)
until_ok 10 test -S "$TMP/bus" || { cat "$TMP/dbus.log"; echo "FAIL no bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="unix:path=$TMP/bus"
"$RECORDER" "$TMP/notified" &
PIDS+=($!)
until_ok 10 test -e "$TMP/notified.ready" || { echo "FAIL the recorder did not start"; exit 1; }

start_meter() {
    "$TMP/bin/korvane-zivav" >>"$TMP/meter.log" 2>&1 &
    PID=$!
    check "main window mapped" until_ok 20 sh -c "xdotool search --onlyvisible --name '^Korvane Zivav\$' | grep -q ."
    # The counters' starting point is the first tick, a second in.
    sleep 2.5
}
ended() { ! kill -0 "$PID" 2>/dev/null || [ "$(ps -o stat= -p "$PID")" = Z ]; }
stop_meter() {
    kill -TERM "$PID"
    check "SIGTERM ends the meter" until_ok 10 ended
    if ended; then wait "$PID"; CODE=$?; else kill -KILL "$PID"; wait "$PID"; CODE=killed; fi
    PID=""
    check "exit code 0" test "$CODE" = 0
}
# Sends datagrams from the host into the namespace, in one burst, until the
# host end's counters (both ways: the namespace's ICMP answers count too)
# have moved by the bytes given since the base.
BASE=0
kernel() { echo $(($(cat "/sys/class/net/$H/statistics/rx_bytes") + $(cat "/sys/class/net/$H/statistics/tx_bytes"))); }
burst_to() {
    python3 - "$H" "$BASE" "$1" <<'PY'
import socket, sys
name, base, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def moved():
    total = 0
    for way in ("rx", "tx"):
        with open(f"/sys/class/net/{name}/statistics/{way}_bytes") as f:
            total += int(f.read())
    return total - base
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
payload = b"l" * 1200
while moved() < target:
    for _ in range(10):
        sock.sendto(payload, ("10.213.79.2", 9))
PY
}
notified() { [ -f "$TMP/notified" ] && wc -l <"$TMP/notified" || echo 0; }
notified_lines() { test "$(notified)" = "$1"; }
limits() { "$TMP/bin/korvane-zivav-stat" --limits "$@" 2>"$TMP/stat.err"; }

start_meter
BASE=$(kernel)
burst_to 4300000
check "the first warning arrives" until_ok 15 notified_lines 1
check "it is the 80 % one" grep -q '^Test: 80 % of the data limit used' "$TMP/notified"
stop_meter
limits >"$TMP/line"
STATUS=$?
check "--limits exits 1 past 80 % (status $STATUS)" test "$STATUS" = 1
cat "$TMP/line"
check "the line shows the usage in the limit's unit" \
    grep -Eq "^Test \\($H\\): .*, 4\\.[2-4] of 5 MB \\(8[5-7] %\\), [0-9]+ days? left, .* a day, on track for [0-9.]+ MB\$" "$TMP/line"

start_meter
BASE=$(($(kernel) - 4300000))
burst_to 5500000
check "the second warning arrives" until_ok 15 notified_lines 2
check "it says the limit is reached" grep -q '^Test: data limit reached (100 %)' "$TMP/notified"
sleep 2
stop_meter
limits --json >"$TMP/json"
STATUS=$?
check "--limits exits 2 past the limit (status $STATUS)" test "$STATUS" = 2
check "--json gives the used bytes past the limit" python3 -c '
import json, sys
record = json.loads(open(sys.argv[1]).read())
assert record["limit_bytes"] == 5000000 and record["used_bytes"] >= 5000000, record
assert record["share"] >= 1, record
' "$TMP/json"
check "exactly two notifications" test "$(notified)" = 2
[ "$FAILED" = 0 ] || { echo "--- meter log"; cat "$TMP/meter.log"; echo "--- notified"; cat "$TMP/notified"; echo "--- stat"; cat "$TMP/line" "$TMP/json" "$TMP/stat.err"; }
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
