#!/bin/bash
# What keeping the traffic history costs the running meter: two meters run
# at the same time in one X session, one with its history and one without
# (KORVANE_ZIVAV_HISTORY=off), both watching the loopback interface while
# traffic flows through it, so that every tick adds to the history and the
# minute's writes happen. Each runs from its own portable folder with its
# own HOME and runtime folder (so that neither answers the other's start).
#   bench/HistoryBench.sh [BUILD_DIR] [SECONDS]     (default: build, 180)
# Prints each meter's CPU time after the first 10 s (as % of one core) and
# the ratio with / without (goal <= 1.10).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
SECONDS_RUN=${2:-180}
METER=$BUILD/app/korvane-zivav
[ -x "$METER" ] || { echo "build korvane-zivav first" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$ROOT/scripts/xsession.sh" -t $((SECONDS_RUN + 120)) -- "$ROOT/bench/HistoryBench.sh" "$BUILD" "$SECONDS_RUN"
fi

TMP=$(mktemp -d /tmp/kz-history-bench.XXXXXX)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$TMP"' EXIT
LO=$(cat /sys/class/net/lo/ifindex)

install_meter() { # name, left edge
    mkdir -p "$TMP/$1/bin" "$TMP/$1/config" "$TMP/$1/home"
    mkdir -m 700 "$TMP/$1/runtime"
    cp "$METER" "$TMP/$1/bin/korvane-zivav"
    python3 - "$TMP/$1/config/config.kmr" "$LO" "$2" <<'PY'
import struct, sys
path, index, left = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
record = struct.pack("<6B2xIIIiIB3xIBxHH2x", 1, 1, 0, 0, 1, 0, 100, 0x000000, 0x1F1F1F,
                     index, 0x0000FF, 0, 0x00FF00, 0, left, 100)
open(path, "wb").write(record)
PY
}
start_meter() { # name, environment...
    local name=$1; shift
    env HOME="$TMP/$name/home" XDG_RUNTIME_DIR="$TMP/$name/runtime" "$@" \
        "$TMP/$name/bin/korvane-zivav" >"$TMP/$name.log" 2>&1 &
    PIDS+=($!)
}
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s}'; }

install_meter on 100
install_meter off 500
python3 "$ROOT/tests/e2e/SendTraffic.py" 127.0.0.1 300000 0 0 >/dev/null 2>&1 &
PIDS+=($!)
start_meter on
ON=${PIDS[-1]}
start_meter off KORVANE_ZIVAV_HISTORY=off
OFF=${PIDS[-1]}
sleep 10
on0=$(cpu_ns "$ON") off0=$(cpu_ns "$OFF")
sleep "$SECONDS_RUN"
on1=$(cpu_ns "$ON") off1=$(cpu_ns "$OFF")
kill -0 "$ON" && kill -0 "$OFF" || { echo "a meter ended early" >&2; exit 1; }
kill "$ON" "$OFF"
wait "$ON" "$OFF" 2>/dev/null || true

[ -s "$TMP/on/data/history.sqlite" ] || { echo "the meter with history wrote none" >&2; exit 1; }
[ -e "$TMP/off/data/history.sqlite" ] && { echo "the meter without history wrote one" >&2; exit 1; }
pct() { awk -v d="$1" -v s="$SECONDS_RUN" 'BEGIN {printf "%.4f", 100 * d / 1e9 / s}'; }
on_cpu=$(pct $((on1 - on0))) off_cpu=$(pct $((off1 - off0)))
echo "over $SECONDS_RUN s, loopback watched with 300 kB/s through it:"
echo "history on:  CPU $on_cpu %"
echo "history off: CPU $off_cpu %"
echo "history on / off: CPU $(awk -v a="$on_cpu" -v b="$off_cpu" 'BEGIN {printf "%.3f", a / b}') (goal <= 1.10)"
