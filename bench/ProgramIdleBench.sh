#!/bin/bash
# What per-program accounting costs the idle meter: two meters side by side
# in one network namespace holding 200 idle TCP connections (to a peer
# namespace through a veth pair), one as users run it and one with
# KORVANE_ZIVAV_PROGRAMS=off; the CPU time each uses after the first 10 s,
# and the ratio of the two.
#   bench/ProgramIdleBench.sh [BUILD_DIR] [SECONDS]     (root; default: build, 70)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
SECONDS_RUN=${2:-70}
METER=$BUILD/app/korvane-zivav
[ -x "$METER" ] || { echo "build korvane-zivav first" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "needs root for the network namespaces" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$ROOT/scripts/xsession.sh" -t $((SECONDS_RUN + 120)) -- "$0" "$BUILD" "$SECONDS_RUN"
fi

NS=kz-idle-$$
PEER=kz-idle-peer-$$
TMP=$(mktemp -d /tmp/kz-idle.XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    ip netns del "$NS" 2>/dev/null || true
    ip netns del "$PEER" 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT
ip netns add "$NS"
ip netns add "$PEER"
# No IPv6 autoconfiguration: nothing but the connections' own frames moves.
for ns in "$NS" "$PEER"; do
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.disable_ipv6=1 net.ipv6.conf.all.disable_ipv6=1
done
ip -n "$NS" link add kzi0 type veth peer name kzi1 netns "$PEER"
ip -n "$NS" addr add 10.82.0.1/24 dev kzi0
ip -n "$PEER" addr add 10.82.0.2/24 dev kzi1
ip -n "$NS" link set lo up
ip -n "$NS" link set kzi0 up
ip -n "$PEER" link set kzi1 up
ip -n "$NS" route add default via 10.82.0.2
sleep 1

# The peer accepts and holds; this side opens 200 connections and holds them.
cat >"$TMP/hold.py" <<'PY'
import socket, sys, time
if sys.argv[1] == "serve":
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("10.82.0.2", 7100))
    server.listen(512)
    held = [server.accept()[0] for _ in range(200)]
    time.sleep(100000)
else:
    held = [socket.create_connection(("10.82.0.2", 7100)) for _ in range(200)]
    print("ready", flush=True)
    time.sleep(100000)
PY
ip netns exec "$PEER" python3 "$TMP/hold.py" serve &
PIDS+=($!)
sleep 0.5
ip netns exec "$NS" python3 "$TMP/hold.py" open >"$TMP/open.out" &
PIDS+=($!)
for _ in $(seq 100); do grep -q ready "$TMP/open.out" && break; sleep 0.1; done
grep -q ready "$TMP/open.out" || { echo "the 200 connections were not made" >&2; exit 1; }
connections=$(ip netns exec "$NS" ss -Htn state established | wc -l)

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s}'; }

# Each meter from a copy of its own, with a home and runtime folder of its
# own, so that neither takes the other for a running instance.
start_meter() { # name, environment...
    local name=$1; shift
    mkdir -p "$TMP/$name/bin" "$TMP/$name/home"
    mkdir -m 700 "$TMP/$name/runtime"
    cp "$METER" "$TMP/$name/bin/korvane-zivav"
    ip netns exec "$NS" env HOME="$TMP/$name/home" XDG_CONFIG_HOME="$TMP/$name/home/.config" \
        XDG_DATA_HOME="$TMP/$name/home/.local/share" XDG_RUNTIME_DIR="$TMP/$name/runtime" "$@" \
        "$TMP/$name/bin/korvane-zivav" >/dev/null 2>&1 &
    PIDS+=($!)
    eval "${name}_pid=$!"
}
start_meter on
start_meter off KORVANE_ZIVAV_PROGRAMS=off
dev_bytes() { ip netns exec "$NS" awk '$1 == "kzi0:" {print $2 + $10}' /proc/net/dev; }
sleep 10
on0=$(cpu_ns "$on_pid")
off0=$(cpu_ns "$off_pid")
bytes0=$(dev_bytes)
sleep $((SECONDS_RUN - 10))
on1=$(cpu_ns "$on_pid")
off1=$(cpu_ns "$off_pid")
bytes1=$(dev_bytes)
for pid in "$on_pid" "$off_pid"; do
    kill -0 "$pid" 2>/dev/null || { echo "a meter ended early" >&2; exit 1; }
done
awk -v on=$((on1 - on0)) -v off=$((off1 - off0)) -v s=$((SECONDS_RUN - 10)) -v c="$connections" \
    -v b=$((bytes1 - bytes0)) 'BEGIN {
    printf "%d established connections, %d bytes moved on the interface while measured\n", c, b
    printf "CPU over %d s: accounting on %.4f %%, off %.4f %% of one core\n",
        s, 100 * on / 1e9 / s, 100 * off / 1e9 / s
    printf "on / off: %.2f (goal <= 1.15)\n", on / off
}'
