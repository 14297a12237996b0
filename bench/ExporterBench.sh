#!/bin/bash
# The exporter beside prometheus-node-exporter (default collectors), in one
# run on this machine:
#   bash bench/ExporterBench.sh <build folder> [seconds, default 60]
# 1. Both serve on loopback while a scraper asks each for /metrics once a
#    second; prints each one's CPU time over the window and its resident
#    memory at the end, and the ratios (exporter / node_exporter).
# 2. In a network namespace with 2,000 interfaces (1,000 veth pairs, no
#    default route: the sum counts them all, so the text has a series per
#    interface), the median time of 200 scrapes of each, request to last
#    byte, from a client in the same namespace (node_exporter, which takes
#    about a second for each, 20 times).
# Needs root (apt-get install of prometheus-node-exporter when missing, the
# namespace).
set -eu
BUILD=$1
SECONDS_RUN=${2:-60}
STAT="$BUILD/tools/stat/korvane-zivav-stat"
[ -x "$STAT" ] || { echo "no $STAT: build first" >&2; exit 2; }
if ! command -v prometheus-node-exporter >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends prometheus-node-exporter </dev/null >/dev/null
    # The package starts its service; the benchmark runs its own.
    systemctl stop prometheus-node-exporter 2>/dev/null || true
fi
NODE=$(command -v prometheus-node-exporter)

TMP=$(mktemp -d /tmp/kz-exporter-bench.XXXXXX)
NS="kzexb$$"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    ip netns del "$NS" 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/config" XDG_DATA_HOME="$TMP/data" XDG_RUNTIME_DIR="$TMP"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# Resident and not shared with any other process (the libraries' pages that
# other programs map too are left out).
own_kib() { awk '/^Private_(Clean|Dirty):/ { n += $2 } END { print n }' "/proc/$1/smaps_rollup"; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# --- 1. Idle CPU and memory at a 1 s scrape interval -------------------
P1=$(free_port) P2=$(free_port)
"$STAT" --serve "127.0.0.1:$P1" 2>/dev/null &
KZ=$!; PIDS+=("$KZ")
"$NODE" --web.listen-address="127.0.0.1:$P2" >/dev/null 2>&1 &
NE=$!; PIDS+=("$NE")
sleep 3
python3 - "$P1" "$P2" "$SECONDS_RUN" <<'PY' &
import sys, time, urllib.request
ports, seconds = sys.argv[1:3], int(sys.argv[3])
start = time.monotonic()
for tick in range(seconds):
    for port in ports:
        urllib.request.urlopen("http://127.0.0.1:%s/metrics" % port, timeout=10).read()
    time.sleep(max(0, start + tick + 1 - time.monotonic()))
PY
SCRAPER=$!; PIDS+=("$SCRAPER")
KZ0=$(cpu_ticks "$KZ") NE0=$(cpu_ticks "$NE")
wait "$SCRAPER"
KZ1=$(cpu_ticks "$KZ") NE1=$(cpu_ticks "$NE")
KZRSS=$(rss_kib "$KZ") NERSS=$(rss_kib "$NE")
KZOWN=$(own_kib "$KZ") NEOWN=$(own_kib "$NE")
kill "$KZ" "$NE"
HZ=$(getconf CLK_TCK)
python3 - "$SECONDS_RUN" "$HZ" "$((KZ1 - KZ0))" "$((NE1 - NE0))" "$KZRSS" "$NERSS" "$KZOWN" "$NEOWN" <<'PY'
import sys
seconds, hz, kz, ne, kzrss, nerss, kzown, neown = (int(a) for a in sys.argv[1:])
print("idle, one scrape a second each, %d s:" % seconds)
print("  CPU time   korvane-zivav-stat %6.2f s (%5.2f %%)   node_exporter %6.2f s (%5.2f %%)   ratio %.3f"
      % (kz / hz, 100 * kz / hz / seconds, ne / hz, 100 * ne / hz / seconds, kz / max(ne, 1)))
print("  resident   korvane-zivav-stat %6.1f MiB             node_exporter %6.1f MiB             ratio %.3f"
      % (kzrss / 1024, nerss / 1024, kzrss / nerss))
print("  private    korvane-zivav-stat %6.1f MiB             node_exporter %6.1f MiB             ratio %.3f"
      % (kzown / 1024, neown / 1024, kzown / neown))
PY

# --- 2. A scrape with 2,000 interfaces ----------------------------------
ip netns add "$NS"
ip netns exec "$NS" ip link set lo up
for i in $(seq 1000); do echo "link add kzb$i type veth peer name kzc$i"; done >"$TMP/links"
ip -n "$NS" -batch "$TMP/links"
for i in $(seq 1000); do echo "link set kzb$i up"; echo "link set kzc$i up"; done >"$TMP/ups"
ip -n "$NS" -batch "$TMP/ups"
ip netns exec "$NS" "$STAT" --serve 127.0.0.1:9796 2>/dev/null &
PIDS+=($!)
ip netns exec "$NS" "$NODE" --web.listen-address=127.0.0.1:9100 >/dev/null 2>&1 &
PIDS+=($!)
sleep 4
echo "one scrape with 2,000 interfaces in a namespace:"
ip netns exec "$NS" python3 - <<'PY'
import socket, statistics, time
def scrape(port):
    start = time.perf_counter()
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    data = b""
    while True:
        chunk = s.recv(1 << 20)
        if not chunk:
            break
        data += chunk
    s.close()
    return time.perf_counter() - start, data
for name, port, count in (("korvane-zivav-stat", 9796, 200), ("node_exporter", 9100, 20)):
    times, size, series = [], 0, 0
    for _ in range(count):
        t, data = scrape(port)
        times.append(t)
        size = len(data)
    series = data.count(b'korvane_zivav_receive_bytes_total{interface=')
    extra = ", %d receive series" % series if series else ""
    print("  %-19s median %.3f ms of %d  (90th %.3f ms, %d bytes%s)" % (
        name, 1000 * statistics.median(times), count, 1000 * statistics.quantiles(times, n=10)[-1], size, extra))
    if name == "korvane-zivav-stat":
        first = statistics.median(times)
    else:
        print("  ratio of the medians %.3f" % (first / statistics.median(times)))
PY
