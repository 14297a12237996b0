#!/bin/bash
# Memory of the meter and of the stat tool while interfaces come and go, as
# on a container host. Both run in a network namespace of their own; 2,000
# interfaces are made in batches of 500 (250 veth pairs), each batch is seen
# by two ticks and then deleted, and the resident memory is read 61 ticks
# after the last deletion. That first round is the warm-up; a second round
# the same way must add at most 256 KiB to either program.
#   bench/ChurnMemory.sh [BUILD_DIR]     (root; default: build)
# KZ_CHURN_PAIRS=0 runs the same timeline without interfaces: the growth
# that time alone brings (default 250 veth pairs, 500 interfaces, a batch).
# Prints both readings of each program and the growth; exits 1 when a
# program grew by more than 256 KiB.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
METER=$BUILD/app/korvane-zivav
STAT=$BUILD/tools/stat/korvane-zivav-stat
[ -x "$METER" ] && [ -x "$STAT" ] || { echo "build korvane-zivav and korvane-zivav-stat first" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "needs root for a network namespace" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$ROOT/scripts/xsession.sh" -t 600 -- "$ROOT/bench/ChurnMemory.sh" "$BUILD"
fi

NS=kz-churn-$$
TMP=$(mktemp -d /tmp/kz-churn.XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    ip netns del "$NS" 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT
ip netns add "$NS"
ip -n "$NS" link set lo up

# The meter from a copy of its own, with a throw-away home: its settings go
# beside the copy.
mkdir -p "$TMP/bin" "$TMP/home"
cp "$METER" "$TMP/bin/korvane-zivav"
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/home/.config" XDG_DATA_HOME="$TMP/home/.local/share"
ip netns exec "$NS" "$TMP/bin/korvane-zivav" >/dev/null 2>&1 &
meter=$!
PIDS+=("$meter")
ip netns exec "$NS" "$STAT" -n 1000000 --bytes >/dev/null 2>&1 &
stat=$!
PIDS+=("$stat")
sleep 3

rss_kb() { awk '$1 == "VmRSS:" {print $2}' "/proc/$1/status"; }

round() { # $1: round number
    for batch in 1 2 3 4; do
        local make="$TMP/make" remove="$TMP/remove"
        : >"$make"
        : >"$remove"
        for i in $(seq "${KZ_CHURN_PAIRS:-250}"); do
            echo "link add name c$1-$batch-$i type veth peer name d$1-$batch-$i" >>"$make"
            echo "link del c$1-$batch-$i" >>"$remove"
        done
        [ -s "$make" ] && ip -n "$NS" -batch "$make"
        sleep 2.5 # two ticks see the batch
        [ -s "$remove" ] && ip -n "$NS" -batch "$remove"
    done
    sleep 62 # 61 ticks after the last deletion, and one to spare
    for pid in "$meter" "$stat"; do
        kill -0 "$pid" 2>/dev/null || { echo "a program ended during the churn" >&2; exit 1; }
    done
}

round 1
meter1=$(rss_kb "$meter")
stat1=$(rss_kb "$stat")
# More rounds (KZ_CHURN_ROUNDS, default 2) show whether growth goes on.
for r in $(seq 2 "${KZ_CHURN_ROUNDS:-2}"); do
    round "$r"
    echo "after round $r: meter $(rss_kb "$meter") kB, stat $(rss_kb "$stat") kB"
done
meter2=$(rss_kb "$meter")
stat2=$(rss_kb "$stat")

status=0
printf "%-20s %12s %12s %10s\n" program "RSS round 1" "RSS last" growth
for p in meter stat; do
    eval "one=\$${p}1 two=\$${p}2"
    printf "%-20s %9s kB %9s kB %7s kB\n" "$p" "$one" "$two" $((two - one))
    [ $((two - one)) -le 256 ] || status=1
done
echo "goal: growth <= 256 kB after the first round"
exit $status
