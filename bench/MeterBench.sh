#!/bin/bash
# Speed and weight of the running meter against a bare Qt Widgets program of
# ours (one small window, a label changed once a second), one after the other
# in the same X session:
#   bench/MeterBench.sh [BUILD_DIR] [SECONDS]     (default: build, 60)
# For each program: the time until its first window is mapped, CPU time used
# after the first 10 s (as % of one core), resident memory, private anonymous
# memory (Anonymous in /proc/PID/smaps_rollup) and threads, then the meter's
# ratios to the bare program.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
SECONDS_RUN=${2:-60}
METER=$BUILD/app/korvane-zivav
BARE=$BUILD/bench/kz_bare_widgets
[ -x "$METER" ] && [ -x "$BARE" ] || { echo "build korvane-zivav and kz_bare_widgets first" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$ROOT/scripts/xsession.sh" -t $((SECONDS_RUN * 2 + 120)) -- "$ROOT/bench/MeterBench.sh" "$BUILD" "$SECONDS_RUN"
fi

TMP=$(mktemp -d /tmp/kz-bench.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$TMP/bin" "$TMP/home"
cp "$METER" "$TMP/bin/korvane-zivav"
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/home/.config"

# Time on a CPU in nanoseconds, summed over the threads: finer than the clock
# ticks of /proc/PID/stat, which would count a program this quiet in single
# ticks.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s}'; }
status_kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
anon_kb() { awk '$1 == "Anonymous:" {print $2}' "/proc/$1/smaps_rollup"; }

measure() { # name, window title, command...
    local name=$1 title=$2; shift 2
    local start mapped pid c10 c_end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "$name ended early" >&2; exit 1; }
        sleep 0.01
    done
    mapped=$((($(date +%s%N) - start) / 1000000))
    sleep $((10 - mapped / 1000))
    c10=$(cpu_ns "$pid")
    sleep $((SECONDS_RUN - 10))
    c_end=$(cpu_ns "$pid")
    eval "${name}_map=$mapped"
    eval "${name}_cpu=$(awk -v d=$((c_end - c10)) -v s=$((SECONDS_RUN - 10)) 'BEGIN {printf "%.4f", 100 * d / 1e9 / s}')"
    eval "${name}_rss=$(status_kb "$pid" VmRSS)"
    eval "${name}_anon=$(anon_kb "$pid")"
    eval "${name}_threads=$(status_kb "$pid" Threads)"
    kill "$pid"; wait "$pid" 2>/dev/null || true
}

warm_up() { # title, command...: one start to bring both into the page cache
    local title=$1; shift
    "$@" >/dev/null 2>&1 &
    local pid=$! n=0
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || [ $n -ge 1000 ]; do
        sleep 0.01; n=$((n + 1))
    done
    kill "$pid"; wait "$pid" 2>/dev/null || true
}
warm_up "Bare Widgets" "$BARE"
warm_up "Korvane Zivav" "$TMP/bin/korvane-zivav"

measure bare "Bare Widgets" "$BARE"
measure meter "Korvane Zivav" "$TMP/bin/korvane-zivav"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
printf "%-8s %12s %14s %10s %12s %8s\n" program "first window" "CPU after 10s" "RSS" "anon private" threads
for p in bare meter; do
    eval "printf '%-8s %10s ms %12s %% %7s kB %9s kB %8s\n' $p \${${p}_map} \${${p}_cpu} \${${p}_rss} \${${p}_anon} \${${p}_threads}"
done
echo "meter / bare: CPU $(ratio "$meter_cpu" "$bare_cpu") (goal <= 1.5)," \
     "anon private $(ratio "$meter_anon" "$bare_anon") (<= 1.3)," \
     "RSS $(ratio "$meter_rss" "$bare_rss") (<= 1.15)," \
     "first window $(ratio "$meter_map" "$bare_map") (<= 1.5)"
