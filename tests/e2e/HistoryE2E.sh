#!/bin/bash
# End-to-end check of the traffic history (run it through scripts/xsession.sh):
#   HistoryE2E.sh <korvane-zivav executable> <korvane-zivav-stat executable>
# Traffic goes both ways through a veth pair into a private network
# namespace for a few seconds while the meter watches the host's end; the
# meter then ends by SIGTERM, and korvane-zivav-stat --totals --json must
# report for that interface at least the bytes sent while the meter ran and
# at most what the kernel counted over the meter's whole run. Needs root for
# the namespace; exits 77 (skipped) without it.
set -u
METER=$1
STAT=$2
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through scripts/xsession.sh" >&2; exit 2; }

TMP=$(mktemp -d /tmp/kz-history-e2e.XXXXXX)
NS="" PID=""
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
    [ -n "$NS" ] && ip netns del "$NS" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/e2e-checks.sh"
# The history lands in $TMP/data, found there by both programs.
portable_meter "$TMP" "$METER" "$STAT"

# The veth's host end is the watched interface.
watched_veth hist 10.213.78 "$TMP/config/config.kmr"

kernel() { cat "/sys/class/net/$H/statistics/$1_bytes"; }
RX0=$(kernel rx) TX0=$(kernel tx)
"$TMP/bin/korvane-zivav" >"$TMP/meter.log" 2>&1 &
PID=$!
check "main window mapped" until_ok 20 sh -c "xdotool search --onlyvisible --name '^Korvane Zivav\$' | grep -q ."
# The file is made by the first write (a minute in, or at the end): not yet.
check "no history file before the first write" test ! -e "$TMP/data/history.sqlite"
# The meter's counters take their starting point at its first tick, a
# second after it starts: the test's bytes go after that.
sleep 3

# Sends datagrams for a few seconds and prints the UDP payload bytes that
# left: fewer than the kernel counts for them (no headers).
SEND='
import socket, sys, time
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
payload, sent, end = b"h" * 1200, 0, time.monotonic() + 4
while time.monotonic() < end:
    for _ in range(20):
        try:
            sent += sock.sendto(payload, (sys.argv[1], 9))
        except OSError:
            pass
    time.sleep(0.02)
print(sent)'
ip netns exec "$NS" python3 -c "$SEND" 10.213.78.1 >"$TMP/down" &
DOWNPID=$!
python3 -c "$SEND" 10.213.78.2 >"$TMP/up"
wait "$DOWNPID"
SENT_DOWN=$(cat "$TMP/down") SENT_UP=$(cat "$TMP/up")
# At least one more tick reads the counters after the last byte.
sleep 2.5

kill -TERM "$PID"
ended() { ! kill -0 "$PID" 2>/dev/null || [ "$(ps -o stat= -p "$PID")" = Z ]; }
check "SIGTERM ends the meter" until_ok 10 ended
if ended; then wait "$PID"; CODE=$?; else kill -KILL "$PID"; wait "$PID"; CODE=killed; fi
PID=""
check "exit code 0" test "$CODE" = 0
check "history file made by the last write" test -f "$TMP/data/history.sqlite"
RX1=$(kernel rx) TX1=$(kernel tx)

"$TMP/bin/korvane-zivav-stat" --totals --json --days 2 >"$TMP/totals" 2>"$TMP/stat.err"
check "korvane-zivav-stat --totals --json succeeds" test $? = 0
# Two days, in case the run crossed midnight.
read -r DOWN UP ALL_LINES BAD <<<"$(python3 - "$H" "$TMP/totals" <<'PY'
import json, sys
name, down, up, all_lines, bad = sys.argv[1], 0, 0, 0, 0
for line in open(sys.argv[2]):
    record = json.loads(line)
    if list(record) != ["day", "interface", "down_bytes", "up_bytes"]:
        bad += 1
    if record["interface"] == name:
        down += record["down_bytes"]
        up += record["up_bytes"]
    all_lines += record["interface"] == "all"
print(down, up, all_lines, bad)
PY
)"
echo "sent down $SENT_DOWN up $SENT_UP; history down $DOWN up $UP;" \
     "kernel down $((RX1 - RX0)) up $((TX1 - TX0))"
check "every line has day, interface, down_bytes, up_bytes" test "${BAD:-1}" = 0
check "the sum appears as interface all" test "${ALL_LINES:-0}" -ge 1
check "download: at least the bytes sent ($SENT_DOWN)" test "${DOWN:-0}" -ge "$SENT_DOWN"
check "upload: at least the bytes sent ($SENT_UP)" test "${UP:-0}" -ge "$SENT_UP"
check "download: at most the kernel's count" test "${DOWN:-0}" -le $((RX1 - RX0))
check "upload: at most the kernel's count" test "${UP:-0}" -le $((TX1 - TX0))
check "the bytes sent were not nothing" test "$SENT_DOWN" -gt 100000 -a "$SENT_UP" -gt 100000
[ "$FAILED" = 0 ] || { echo "--- meter log"; cat "$TMP/meter.log"; echo "--- stat"; cat "$TMP/totals" "$TMP/stat.err"; }
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
