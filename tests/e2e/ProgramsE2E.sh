#!/bin/bash
# End-to-end check of per-program traffic as an ordinary user (run it
# through scripts/xsession.sh):
#   ProgramsE2E.sh <korvane-zivav executable> <korvane-zivav-stat executable>
# The meter runs as uid 65534 in a network namespace of its own whose
# default route leads through a veth pair to a second namespace; root in
# the meter's namespace downloads and uploads over TCP and sends UDP. The
# Programs window is opened from the meter's menu. After SIGTERM,
# korvane-zivav-stat --programs --json must show root's TCP bytes as "Other
# users" (within 3 %, and no program of root by name), the UDP bytes in
# "Unattributed", and the rows must add up to the interface's recorded
# bytes exactly. Needs root; exits 77 (skipped) without it.
set -u
METER=$1
STAT=$2
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through scripts/xsession.sh" >&2; exit 2; }

TMP=$(mktemp -d /tmp/kz-programs-e2e.XXXXXX)
A="" B="" PID="" SERVER=""
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
    [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null
    [ -n "$A" ] && ip netns del "$A" 2>/dev/null
    [ -n "$B" ] && ip netns del "$B" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/e2e-checks.sh"
portable_meter "$TMP" "$METER" "$STAT"
[ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && ip netns add "kzpa$$" 2>/dev/null ||
    { echo "skipped: needs root (and setpriv) for network namespaces"; exit 77; }
A="kzpa$$"
ip netns add "kzpb$$" || { echo "FAIL cannot make a namespace"; exit 1; }
B="kzpb$$"
ip link add kzpv0 netns "$A" type veth peer name kzpv1 netns "$B" &&
    ip -n "$A" addr add 10.213.79.1/30 dev kzpv0 && ip -n "$B" addr add 10.213.79.2/30 dev kzpv1 &&
    ip -n "$A" link set lo up && ip -n "$B" link set lo up &&
    ip -n "$A" link set kzpv0 up && ip -n "$B" link set kzpv1 up &&
    ip -n "$A" route add default via 10.213.79.2 || { echo "FAIL cannot make the veth pair"; exit 1; }
chown -R 65534:65534 "$TMP"
chmod 755 "$TMP"

# In the far namespace: port 8000 sends DOWN bytes to each connection, paced
# at 1 MB/s, then closes; port 9000 reads what comes.
DOWN_SENT=3000000 UP_SENT=2000000
ip netns exec "$B" python3 - "$DOWN_SENT" <<'PY' &
import socket, sys, threading, time
total = int(sys.argv[1])
def send(c):
    block, sent, start = b"d" * 8192, 0, time.monotonic()
    while sent < total:
        sent += c.send(block[: total - sent])
        ahead = sent / 1e6 - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)
    c.close()
def sink(c):
    while c.recv(65536):
        pass
    c.close()
def serve(port, handle):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("10.213.79.2", port))
    s.listen(4)
    while True:
        c, _ = s.accept()
        threading.Thread(target=handle, args=(c,), daemon=True).start()
threading.Thread(target=serve, args=(8000, send), daemon=True).start()
serve(9000, sink)
PY
SERVER=$!

ip netns exec "$A" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" XDG_DATA_HOME="$XDG_DATA_HOME" \
    XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" DISPLAY="$DISPLAY" "$TMP/bin/korvane-zivav" >"$TMP/meter.log" 2>&1 &
PID=$!
check "main window mapped" until_ok 20 sh -c "xdotool search --onlyvisible --name '^Korvane Zivav\$' | grep -q ."
WID=$(xdotool search --onlyvisible --name '^Korvane Zivav$' | head -1)
# The menu at the pointer, then its fifth entry; on a busy machine the menu
# may not have been up for the keys: then once more.
programs_window() { xdotool search --onlyvisible --name '^Network Use by Program$' | grep -q .; }
open_programs() {
    xdotool mousemove --window "$WID" 40 40 click 3
    sleep 0.5
    for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.1; done
    xdotool key Return
    until_ok 5 programs_window && return 0
    xdotool key Escape
    return 1
}
check "Network Use by Program opened from the menu" sh -c "$(declare -f until_ok programs_window open_programs); WID=$WID; open_programs || open_programs || open_programs"
sleep 2

# Root's programs in the meter's namespace: a TCP download, a TCP upload
# paced at 1 MB/s, and UDP datagrams; each prints the bytes it moved.
ip netns exec "$A" python3 -c '
import socket
s = socket.create_connection(("10.213.79.2", 8000))
got = 0
while True:
    data = s.recv(65536)
    if not data:
        break
    got += len(data)
print(got)' >"$TMP/down" &
DOWNPID=$!
ip netns exec "$A" python3 -c '
import socket, sys, time
s = socket.create_connection(("10.213.79.2", 9000))
total, sent, start = int(sys.argv[1]), 0, time.monotonic()
while sent < total:
    sent += s.send(b"u" * min(8192, total - sent))
    ahead = sent / 1e6 - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)
time.sleep(1)
s.close()
print(sent)' "$UP_SENT" >"$TMP/up" &
UPPID=$!
ip netns exec "$A" python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sent = 0
for _ in range(150):
    for _ in range(10):
        sent += s.sendto(b"q" * 1200, ("10.213.79.2", 9999))
    time.sleep(0.02)
print(sent)' >"$TMP/udp"
wait "$DOWNPID" "$UPPID"
sleep 2.5

kill -TERM "$PID"
ended() { ! kill -0 "$PID" 2>/dev/null || [ "$(ps -o stat= -p "$PID")" = Z ]; }
check "SIGTERM ends the meter" until_ok 10 ended
if ended; then wait "$PID"; CODE=$?; else kill -KILL "$PID"; wait "$PID"; CODE=killed; fi
PID=""
check "exit code 0" test "$CODE" = 0

"$TMP/bin/korvane-zivav-stat" --programs --json --days 2 >"$TMP/programs" 2>"$TMP/stat.err"
check "korvane-zivav-stat --programs --json succeeds" test $? = 0
"$TMP/bin/korvane-zivav-stat" --totals --json --days 2 >"$TMP/totals" 2>>"$TMP/stat.err"
read -r OTHER_DOWN OTHER_UP REST_UP NAMED ROWS_DOWN ROWS_UP ALL_DOWN ALL_UP BAD <<<"$(
    python3 - "$TMP/programs" "$TMP/totals" <<'PY'
import json, sys
other_down = other_up = rest_up = rows_down = rows_up = all_down = all_up = bad = 0
named = []
for line in open(sys.argv[1]):
    r = json.loads(line)
    if list(r) != ["day", "program", "down_bytes", "up_bytes"]:
        bad += 1
    rows_down += r["down_bytes"]
    rows_up += r["up_bytes"]
    if r["program"] == "Other users":
        other_down += r["down_bytes"]
        other_up += r["up_bytes"]
    elif r["program"].startswith("Unattributed"):
        rest_up += r["up_bytes"]
    else:
        named.append(r["program"])
for line in open(sys.argv[2]):
    r = json.loads(line)
    if r["interface"] == "all":
        all_down += r["down_bytes"]
        all_up += r["up_bytes"]
print(other_down, other_up, rest_up, len(named), rows_down, rows_up, all_down, all_up, bad)
PY
)"
GOT_DOWN=$(cat "$TMP/down") GOT_UP=$(cat "$TMP/up") GOT_UDP=$(cat "$TMP/udp")
echo "moved: down $GOT_DOWN, up $GOT_UP, udp $GOT_UDP; other users: down $OTHER_DOWN up $OTHER_UP;" \
     "unattributed up $REST_UP; rows $ROWS_DOWN/$ROWS_UP, interface $ALL_DOWN/$ALL_UP"
within3() { # value, expected: within 3 % of it
    [ $(($1 * 100)) -ge $(($2 * 97)) ] && [ $(($1 * 100)) -le $(($2 * 103)) ]
}
check "every line has day, program, down_bytes, up_bytes" test "${BAD:-1}" = 0
check "the download was whole" test "$GOT_DOWN" = "$DOWN_SENT"
check "root's download shows as Other users, within 3 %" within3 "${OTHER_DOWN:-0}" "$GOT_DOWN"
check "root's upload shows as Other users, within 3 %" within3 "${OTHER_UP:-0}" "$GOT_UP"
check "no program of another user is named" test "${NAMED:-1}" = 0
check "the UDP bytes are in Unattributed" test "${REST_UP:-0}" -ge "$GOT_UDP"
# Each tick's rows add up to the interface's bytes, except in a tick whose
# sockets were read after bytes the interface counts in the next one: then
# the rows exceed it by those (the remainder shows 0), never fall short.
adds_up() { # rows, interface
    [ "$1" -ge "$2" ] && [ $(($1 * 100)) -le $(($2 * 101)) ]
}
check "the rows add up to the interface's download" adds_up "${ROWS_DOWN:-0}" "${ALL_DOWN:-1}"
check "the rows add up to the interface's upload" adds_up "${ROWS_UP:-0}" "${ALL_UP:-1}"
[ "$FAILED" = 0 ] || { echo "--- meter log"; cat "$TMP/meter.log"; echo "--- stat";
    cat "$TMP/programs" "$TMP/totals" "$TMP/stat.err"; }
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ]
