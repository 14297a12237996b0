#!/bin/bash
# korvane-zivav-stat as an exporter, the program itself: --serve on loopback
# answering a scrape and ending on SIGTERM with status 0; a listening socket
# handed over as descriptor 3 (systemd's socket activation) served in place
# of its own; --textfile replacing its file whole; and the warning for an
# address reachable from the network (in a network namespace of its own).
set -u
STAT=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

TMP=$(mktemp -d /tmp/kz-exporter-test.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$TMP"
}
trap cleanup EXIT
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/config" XDG_DATA_HOME="$TMP/data" XDG_RUNTIME_DIR="$TMP"

# The port the exporter says it serves on, from its log; waits up to 10 s.
served_port() {
    for _ in $(seq 100); do
        port=$(grep -o 'serving http://[^ ]*:[0-9]*/metrics' "$1" | sed 's|.*:\([0-9]*\)/metrics|\1|')
        [ -n "$port" ] && { echo "$port"; return 0; }
        sleep 0.1
    done
    return 1
}

# status line, then the body, of one request to 127.0.0.1:PORT
fetch() {
    python3 - "$1" "${2:-GET}" <<'PY'
import sys, http.client
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=20)
c.request(sys.argv[2], "/metrics", headers={"Accept": "text/plain;version=0.0.4"})
r = c.getresponse()
print(r.status, r.getheader("Content-Type"))
sys.stdout.write(r.read().decode())
PY
}

# Waits up to 10 s for the process (a child of this shell) to end; its
# status into $status ("still running" when it did not end).
ended() {
    status="still running"
    for _ in $(seq 100); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            status=$?
            return
        fi
        sleep 0.1
    done
}

# 1. --serve on loopback: a scrape, no warning, SIGTERM ends it with 0.
"$STAT" --serve 127.0.0.1:0 2>"$TMP/serve.err" &
pid=$!; pids+=("$pid")
port=$(served_port "$TMP/serve.err") || fail "no 'serving' line: $(cat "$TMP/serve.err")"
fetch "$port" >"$TMP/scrape" || fail "the scrape failed"
head -1 "$TMP/scrape" | grep -q '^200 text/plain; version=0.0.4' || fail "scrape said $(head -1 "$TMP/scrape")"
grep -q '^korvane_zivav_receive_bytes_total{interface="all"} [0-9][0-9]*$' "$TMP/scrape" ||
    fail "no sum in the scrape: $(cat "$TMP/scrape")"
[ "$(grep -c '^# TYPE korvane_zivav_transmit_bytes_total counter$' "$TMP/scrape")" = 1 ] ||
    fail "TYPE of transmit not once"
fetch "$port" HEAD >"$TMP/head" && grep -q '^200 ' "$TMP/head" || fail "HEAD failed"
grep -qi warning "$TMP/serve.err" && fail "warned on loopback: $(cat "$TMP/serve.err")"
kill -TERM "$pid"
ended "$pid"
[ "$status" = 0 ] || fail "SIGTERM gave '$status', not 0"

# 2. Socket activation: a socket listening on a port of its own is handed
# over as descriptor 3 with LISTEN_PID and LISTEN_FDS; the exporter serves it
# (and not the port its command line names).
cat >"$TMP/activate.py" <<'PY'
import os, socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
s.bind(("127.0.0.1", 0))
s.listen(16)
open(sys.argv[2], "w").write(str(s.getsockname()[1]))
os.dup2(s.fileno(), 3)
os.set_inheritable(3, True)
os.environ["LISTEN_PID"] = str(os.getpid())
os.environ["LISTEN_FDS"] = "1"
os.execv(sys.argv[1], [sys.argv[1], "--serve", "127.0.0.1:1"])
PY
python3 "$TMP/activate.py" "$STAT" "$TMP/activated.port" 2>"$TMP/activated.err" &
pid=$!; pids+=("$pid")
for _ in $(seq 100); do [ -s "$TMP/activated.port" ] && grep -q serving "$TMP/activated.err" && break; sleep 0.1; done
grep -q 'socket from systemd' "$TMP/activated.err" || fail "activation not taken: $(cat "$TMP/activated.err")"
port=$(cat "$TMP/activated.port")
fetch "$port" >"$TMP/activated.scrape" || fail "the scrape of the handed-over socket failed"
grep -q '^200 ' "$TMP/activated.scrape" || fail "the handed-over socket was not served"
kill -TERM "$pid"
ended "$pid"
[ "$status" = 0 ] || fail "the activated exporter ended with '$status', not 0"
# Variables meant for another process are left alone: it listens itself.
LISTEN_PID=1 LISTEN_FDS=1 "$STAT" --serve 127.0.0.1:0 2>"$TMP/other.err" 3</dev/null &
pid=$!; pids+=("$pid")
served_port "$TMP/other.err" >/dev/null || fail "no 'serving' line: $(cat "$TMP/other.err")"
grep -q systemd "$TMP/other.err" && fail "took a socket meant for process 1"
kill -TERM "$pid"; ended "$pid"

# 3. --textfile: the file appears, whole, with no temporary file left beside
# it; a folder it cannot write is said once and the exporter goes on.
mkdir "$TMP/textfile"
"$STAT" --textfile "$TMP/textfile" --every 1 2>"$TMP/textfile.err" &
pid=$!; pids+=("$pid")
for _ in $(seq 100); do [ -s "$TMP/textfile/korvane_zivav.prom" ] && break; sleep 0.1; done
file="$TMP/textfile/korvane_zivav.prom"
[ -s "$file" ] || fail "no textfile in 10 s"
grep -q '^korvane_zivav_receive_bytes_total{interface="all"} [0-9]*$' "$file" || fail "textfile: $(cat "$file")"
grep -q '# EOF' "$file" && fail "the textfile must be text 0.0.4, without # EOF"
sleep 1.5
[ "$(ls "$TMP/textfile")" = korvane_zivav.prom ] || fail "left beside it: $(ls "$TMP/textfile")"
kill -TERM "$pid"
ended "$pid"
[ "$status" = 0 ] || fail "the textfile writer ended with '$status', not 0"
[ -s "$TMP/textfile.err" ] && fail "textfile wrote to stderr: $(cat "$TMP/textfile.err")"
"$STAT" --textfile "$TMP/nowhere/deeper" --every 1 2>"$TMP/nowhere.err" &
pid=$!; pids+=("$pid")
sleep 3.5
kill -0 "$pid" 2>/dev/null || fail "a folder it cannot write ended the exporter"
kill -TERM "$pid"; ended "$pid"
[ "$(grep -c 'cannot write' "$TMP/nowhere.err")" = 1 ] || fail "said $(cat "$TMP/nowhere.err")"

# 4. An address others reach is served with a warning. In a network
# namespace of its own, so that nothing outside can reach it.
if unshare -rn true 2>/dev/null; then
    unshare -rn "$STAT" --serve 0.0.0.0:0 2>"$TMP/any.err" &
    pid=$!; pids+=("$pid")
    served_port "$TMP/any.err" >/dev/null || fail "no 'serving' line: $(cat "$TMP/any.err")"
    grep -q 'warning: 0.0.0.0 is reachable from the network' "$TMP/any.err" ||
        fail "no warning: $(cat "$TMP/any.err")"
    kill -TERM "$pid"; ended "$pid"
else
    echo "note: no network namespace here (unshare -rn); the warning case is left out"
fi
# A port taken already is status 1 with the reason.
python3 -c '
import socket, subprocess, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
r = subprocess.run([sys.argv[1], "--serve", "127.0.0.1:%d" % s.getsockname()[1]],
                   capture_output=True, text=True, timeout=20)
assert r.returncode == 1 and "cannot listen" in r.stderr, (r.returncode, r.stderr)
' "$STAT" || fail "a taken port was not status 1"
echo "exporter tool: all checks passed"
