#!/bin/bash
# Makes docs/exporter-graph.png: Prometheus' graph of
# rate(korvane_zivav_receive_bytes_total{interface="all"}[1m]) beside the
# meter's own graph, for the same traffic. In a network namespace with an
# uplink (a veth pair to a peer namespace and a default route over it),
# korvane-zivav-stat --serve and Prometheus (1 s scrapes) run while swinging
# traffic arrives for a few minutes and the meter watches the same namespace
# on a virtual display; the graph is plotted from Prometheus' HTTP API with
# gnuplot (installed here, for this picture only). Root; by hand, not in CI.
#   scripts/exporter-picture.sh <build folder> [seconds, default 240]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$1" && pwd)
RUN=${2:-240}
if [ "${3:-}" != --in-session ]; then
    command -v gnuplot >/dev/null ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends gnuplot-nox </dev/null >/dev/null
    exec "$ROOT/scripts/xsession.sh" -t $((RUN + 120)) -- "$0" "$BUILD" "$RUN" --in-session
fi

TMP=$(mktemp -d /tmp/kz-exporter-picture.XXXXXX)
NS="kzpic$$" PEER="kzpicp$$"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    ip netns del "$NS" 2>/dev/null || true
    ip netns del "$PEER" 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$ROOT/tests/support/e2e-checks.sh"
portable_meter "$TMP" "$BUILD/app/korvane-zivav" "$BUILD/tools/stat/korvane-zivav-stat"

ip netns add "$NS"
ip netns add "$PEER"
for ns in "$NS" "$PEER"; do
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip netns exec "$ns" ip link set lo up
done
ip link add up0 netns "$NS" type veth peer name pe0 netns "$PEER"
ip -n "$NS" addr add 10.93.0.2/24 dev up0 && ip -n "$NS" link set up0 up
ip -n "$PEER" addr add 10.93.0.1/24 dev pe0 && ip -n "$PEER" link set pe0 up
ip -n "$NS" route add default via 10.93.0.1

cat >"$TMP/prometheus.yml" <<YML
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: korvane_zivav
    static_configs:
      - targets: ['127.0.0.1:9796']
YML
ip netns exec "$NS" "$TMP/bin/korvane-zivav-stat" --serve 127.0.0.1:9796 2>"$TMP/exporter.log" &
PIDS+=($!)
ip netns exec "$NS" prometheus --config.file="$TMP/prometheus.yml" --storage.tsdb.path="$TMP/tsdb" \
    --web.listen-address=127.0.0.1:9090 --log.level=warn >"$TMP/prometheus.log" 2>&1 &
PIDS+=($!)
ip netns exec "$NS" "$TMP/bin/korvane-zivav" >"$TMP/meter.log" 2>&1 &
PIDS+=($!)
until_ok 30 sh -c "xdotool search --onlyvisible --name '^Korvane Zivav\$' | grep -q ."
START=$(date +%s)
# Traffic into the namespace in steps of 40 s (150, 450, 250, 600, 100 KB/s,
# then again), slow enough for Prometheus' one-minute rate to follow.
ip netns exec "$PEER" python3 - 10.93.0.2 <<'PY' &
import socket, sys, time
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
steps = [150000, 450000, 250000, 600000, 100000]
start = time.monotonic()
while True:
    t = time.monotonic() - start
    rate = steps[int(t // 40) % len(steps)]
    for _ in range(rate // 10 // 1200):
        try:
            sock.sendto(b"k" * 1200, (sys.argv[1], 9))
        except OSError:
            pass
    time.sleep(0.1)
PY
PIDS+=($!)
sleep "$RUN"
END=$(date +%s)

WINDOW=$(xdotool search --onlyvisible --name '^Korvane Zivav$' | head -1)
import -window "$WINDOW" "$TMP/meter.png"
ip netns exec "$NS" python3 - "$START" "$END" >"$TMP/rate.dat" <<'PY'
import json, sys, urllib.parse, urllib.request
start, end = sys.argv[1:3]
query = 'rate(korvane_zivav_receive_bytes_total{interface="all"}[1m])'
url = "http://127.0.0.1:9090/api/v1/query_range?" + urllib.parse.urlencode(
    {"query": query, "start": start, "end": end, "step": "1"})
for t, v in json.load(urllib.request.urlopen(url, timeout=20))["data"]["result"][0]["values"]:
    print(int(t) - int(start), float(v) / 1000)
PY
gnuplot <<GP
set terminal pngcairo noenhanced size 640,300 font "DejaVu Sans,9"
set output "$TMP/prometheus.png"
set title 'Prometheus: rate(korvane_zivav_receive_bytes_total{interface="all"}[1m])'
set xlabel "seconds"
set ylabel "kB/s"
set yrange [0:*]
set grid
unset key
plot "$TMP/rate.dat" using 1:2 with lines linewidth 2 linecolor rgb "#d62728"
GP
# The meter's window scaled to the plot's height, beside it.
convert "$TMP/meter.png" -resize x300 "$TMP/meter-300.png"
convert "$TMP/prometheus.png" "$TMP/meter-300.png" -background white -gravity center +append \
    "$ROOT/docs/exporter-graph.png"
echo "written: docs/exporter-graph.png ($(identify -format '%wx%h' "$ROOT/docs/exporter-graph.png"))"
