#!/bin/bash
# The exporter scraped by the real Prometheus (Debian's package):
#   PrometheusCheck.sh <korvane-zivav-stat> [<folder to keep the run's data in>]
# In a network namespace of its own, with two uplinks (a multipath default
# route over two veth pairs to a peer namespace), static neighbours and no
# IPv6, so that only the test's own frames move: korvane-zivav-stat --serve
# and Prometheus (scrape interval 1 s, storage in a temporary folder) on the
# namespace's loopback. Known datagrams arrive; one uplink is then deleted
# and made again (its counters start from zero under a new index) and more
# arrive. Prometheus' HTTP API must then show, for interface="all" and for
# the re-created interface, raw counter differences equal to the bytes the
# kernel counted on the uplinks over the same quiet-to-quiet window, and no
# increase at all across the re-creation (a spike would show there: a sum of
# raw kernel counters drops when one interface restarts, and Prometheus
# counts the drop as a reset); and the datagrams, which belong to no
# connection, all in program="unattributed". Needs root; exits 77 (skipped) without it or
# without prometheus.
set -u
STAT=$1
KEEP=${2:-}
fail() { echo "FAIL: $*" >&2; [ -n "$KEEP" ] && cp -r "$TMP"/*.log "$KEEP"/ 2>/dev/null; exit 1; }
PROMETHEUS=$(command -v prometheus || echo /usr/bin/prometheus)
[ "$(id -u)" = 0 ] || { echo "skipped: needs root for network namespaces"; exit 77; }
[ -x "$PROMETHEUS" ] || { echo "skipped: no prometheus (scripts/install-deps.sh installs it)"; exit 77; }

TMP=$(mktemp -d /tmp/kz-prometheus.XXXXXX)
NS="kzprom$$" PEER="kzpeer$$"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    ip netns del "$NS" 2>/dev/null
    ip netns del "$PEER" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/config" XDG_DATA_HOME="$TMP/data" XDG_RUNTIME_DIR="$TMP"
in_ns() { ip netns exec "$NS" "$@"; }
in_peer() { ip netns exec "$PEER" "$@"; }

ip netns add "$NS" && ip netns add "$PEER" || fail "cannot make the namespaces"
for ns in "$NS" "$PEER"; do
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip netns exec "$ns" ip link set lo up
done
# uplink NAME PEERNAME SUBNET: a veth pair between the namespaces, addresses
# .2 (ours) and .1 (the peer's), neighbours written in so that no ARP moves.
uplink() {
    ip link add "$1" netns "$NS" address "02:00:00:00:$3:02" type veth \
        peer name "$2" netns "$PEER" address "02:00:00:00:$3:01" || return 1
    in_ns ip addr add "10.$3.0.2/24" dev "$1" && in_ns ip link set "$1" up &&
        in_peer ip addr add "10.$3.0.1/24" dev "$2" && in_peer ip link set "$2" up &&
        in_ns ip neigh replace "10.$3.0.1" lladdr "02:00:00:00:$3:01" dev "$1" nud permanent &&
        in_peer ip neigh replace "10.$3.0.2" lladdr "02:00:00:00:$3:02" dev "$2" nud permanent
}
default_route() {
    in_ns ip route replace default nexthop via 10.91.0.1 dev up0 nexthop via 10.92.0.1 dev up1
}
uplink up0 pe0 91 && uplink up1 pe1 92 && default_route || fail "cannot make the uplinks"

kernel() { in_ns cat "/sys/class/net/$1/statistics/$2_bytes"; }
# The kernel's counts, rx then tx, of both uplinks as "up0rx up0tx up1rx up1tx".
kernel_all() { echo "$(kernel up0 rx) $(kernel up0 tx) $(kernel up1 rx) $(kernel up1 tx)"; }

PORT=9796
# Started by ip itself (not through a shell function), so that $! is the
# program: ip netns exec runs it in its own place.
ip netns exec "$NS" "$STAT" --serve "127.0.0.1:$PORT" 2>"$TMP/exporter.log" &
PIDS+=($!)
cat >"$TMP/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: korvane_zivav
    static_configs:
      - targets: ['127.0.0.1:$PORT']
YML
ip netns exec "$NS" "$PROMETHEUS" --config.file="$TMP/prometheus.yml" --storage.tsdb.path="$TMP/tsdb" \
    --web.listen-address=127.0.0.1:9090 --log.level=warn >"$TMP/prometheus.log" 2>&1 &
PIDS+=($!)

# An instant query's single value (empty when none), at time $2 if given.
query() {
    in_ns python3 - "$1" "${2:-}" <<'PY'
import json, sys, urllib.parse, urllib.request
params = {"query": sys.argv[1]}
if sys.argv[2]:
    params["time"] = sys.argv[2]
url = "http://127.0.0.1:9090/api/v1/query?" + urllib.parse.urlencode(params)
try:
    answer = json.load(urllib.request.urlopen(url, timeout=10))
except Exception:
    sys.exit(0)
result = answer.get("data", {}).get("result", [])
if len(result) == 1:
    print(result[0]["value"][1])
PY
}
now() { date +%s.%N; }
ALL='korvane_zivav_receive_bytes_total{interface="all"}'
ALL_TX='korvane_zivav_transmit_bytes_total{interface="all"}'
UP0='korvane_zivav_receive_bytes_total{interface="up0"}'
# Datagrams belong to no connection: every byte of the uplinks is the
# remainder no program accounts for.
UNATTRIBUTED='korvane_zivav_program_receive_bytes_total{program="unattributed"}'

for _ in $(seq 60); do
    [ -n "$(query "$ALL")" ] && break
    sleep 0.5
done
[ -n "$(query "$ALL")" ] || fail "Prometheus has no sample after 30 s: $(cat "$TMP/prometheus.log" "$TMP/exporter.log")"
# Prometheus asked for OpenMetrics and got it.
[ "$(query 'count(korvane_zivav_uplink_info)')" = 2 ] || fail "not two uplinks: $(query 'count(korvane_zivav_uplink_info)')"

# A quiet moment: the kernel's counts did not move for 4 s, so the exporter
# has ticked (once a second) and Prometheus scraped (once a second) since
# they last did, with room for a loaded machine. Prints the kernel counts and
# the moment.
quiet() {
    local before after
    for _ in $(seq 10); do
        before=$(kernel_all)
        sleep 4
        after=$(kernel_all)
        [ "$before" = "$after" ] && { echo "$after $(now)"; return 0; }
    done
    return 1
}
# send ADDRESS BYTES: UDP datagrams from the peer to an address of ours, about
# 400 KB/s; nothing listens, so each comes back as an ICMP error (which the
# uplinks count as sent).
send() {
    in_peer python3 - "$1" "$2" <<'PY'
import socket, sys, time
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
left = int(sys.argv[2])
while left > 0:
    for _ in range(30):
        if left <= 0:
            break
        sock.sendto(b"z" * min(1400, left), (sys.argv[1], 9))
        left -= 1400
    time.sleep(0.1)
PY
}
sum() { echo $(( $1 + $2 )); }

read -r A0rx A0tx A1rx A1tx T0 < <(quiet) || fail "never quiet at the start"
V0=$(query "$ALL" "$T0"); W0=$(query "$ALL_TX" "$T0"); U0=$(query "$UP0" "$T0")
P0=$(query "$UNATTRIBUTED" "$T0")
send 10.91.0.2 400000 & send 10.92.0.2 1200000
wait $!
read -r B0rx B0tx B1rx B1tx T1 < <(quiet) || fail "never quiet after the first traffic"
V1=$(query "$ALL" "$T1")

# up0 is deleted and made again: a new index, counters from zero.
ip -n "$NS" link del up0 || fail "cannot delete up0"
uplink up0 pe0 91 && default_route || fail "cannot make up0 again"
[ "$(kernel up0 rx)" = 0 ] || fail "the new up0 already counted $(kernel up0 rx) bytes"
# Long enough for a spike to show: the exporter ticks and Prometheus scrapes
# several times over the new up0.
sleep 3
read -r C0rx C0tx C1rx C1tx T2 < <(quiet) || fail "never quiet after the re-creation"
# Across the re-creation nothing moved: the counter stayed flat.
V2=$(query "$ALL" "$T2")
# From 2 s after T1 (by then every sample of the quiet before T1 is in;
# rate() looks 3 s back) to T2.
SPAN=$(python3 -c "print(int($T2 - $T1 - 2))")
INCREASE=$(query "increase(${ALL}[${SPAN}s])" "$T2")
RATE=$(query "max_over_time(rate(${ALL}[3s])[${SPAN}s:1s])" "$T2")

send 10.91.0.2 800000 & send 10.92.0.2 200000
wait $!
read -r D0rx D0tx D1rx D1tx T3 < <(quiet) || fail "never quiet at the end"
V3=$(query "$ALL" "$T3"); W3=$(query "$ALL_TX" "$T3"); U3=$(query "$UP0" "$T3")
P3=$(query "$UNATTRIBUTED" "$T3")

# What the kernel counted: up0 before its deletion plus the new up0, and up1.
KRX=$(( (B0rx - A0rx) + (D0rx - C0rx) + (D1rx - A1rx) + C0rx ))
KTX=$(( (B0tx - A0tx) + (D0tx - C0tx) + (D1tx - A1tx) + C0tx ))
KUP0=$(( (B0rx - A0rx) + D0rx ))
echo "kernel: received $KRX, sent $KTX (up0 $KUP0); Prometheus: $V0 -> $V3, $W0 -> $W3, up0 $U0 -> $U3"
echo "across the re-creation: $V1 -> $V2, increase $INCREASE, highest rate $RATE"
[ -n "$V0" ] && [ -n "$V3" ] && [ -n "$W0" ] && [ -n "$W3" ] || fail "a query had no answer"
[ "$KRX" -gt 2600000 ] || fail "the kernel counted only $KRX bytes: the traffic did not flow"
[ "$(( V3 - V0 ))" = "$KRX" ] || fail "received: Prometheus $(( V3 - V0 )), kernel $KRX"
[ "$(( W3 - W0 ))" = "$KTX" ] || fail "sent: Prometheus $(( W3 - W0 )), kernel $KTX"
[ "$(( U3 - U0 ))" = "$KUP0" ] || fail "up0 received: Prometheus $(( U3 - U0 )), kernel $KUP0"
[ -n "$P0" ] && [ -n "$P3" ] || fail "no per-program series"
[ "$(( P3 - P0 ))" = "$KRX" ] || fail "unattributed: Prometheus $(( P3 - P0 )), kernel $KRX"
[ "$V1" = "$V2" ] || fail "the counter moved across the quiet re-creation: $V1 -> $V2"
[ "$INCREASE" = 0 ] || fail "increase() across the re-creation is $INCREASE, not 0"
[ "$RATE" = 0 ] || fail "rate() across the re-creation reached $RATE, not 0"
[ -n "$KEEP" ] && { mkdir -p "$KEEP"; echo "$T0 $T3" >"$KEEP/window"; }
echo "prometheus check: all checks passed"
