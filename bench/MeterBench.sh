#!/bin/bash
# Speed and weight of the running meter against a bare Qt Widgets program of
# ours (one small window, a label changed once a second), one after the other
# in the same X session:
#   bench/MeterBench.sh [BUILD_DIR] [SECONDS]     (default: build, 90)
# For each program: the time until its first window is mapped, CPU time used
# after the first 10 s (as % of one core), resident memory, private anonymous
# memory (Anonymous in /proc/PID/smaps_rollup) and threads, then the meter's
# ratios to the bare program. Memory is read twice: at 50 s, before the
# history's first write (a minute in), when the meter has loaded no SQL code,
# and at the end (SECONDS, more than 60), after that write (see the namespace
# below). The meter runs twice, with its traffic history
# on (as users run it) and off (KORVANE_ZIVAV_HISTORY=off), and the ratio of
# the two CPU figures is what keeping the history costs. A third run has three
# data limits in its limits.conf (the sum by the month, the default route's
# interface by the week, the sum's upload by the day): the ratio of its CPU
# figure to the first run's is what watching limits costs. Then, in a last run of the meter with Qt's
# painting log on (not timed), how often the scope is painted per second
# while the window is shown and while it is hidden (by a click on its tray
# icon).
#
# The map is timed by a watcher on the root window's _NET_CLIENT_LIST, which
# the window manager extends when it takes a new top-level window and maps
# it; each change is stamped as it arrives, so the figure does not depend on
# how often the script looks (polling with xdotool added 10 to 50 ms to both
# programs and squeezed their ratio towards 1).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
SECONDS_RUN=${2:-90}
METER=$BUILD/app/korvane-zivav
BARE=$BUILD/bench/kz_bare_widgets
[ -x "$METER" ] && [ -x "$BARE" ] || { echo "build korvane-zivav and kz_bare_widgets first" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$ROOT/scripts/xsession.sh" -t $((SECONDS_RUN * 4 + 200)) -- "$ROOT/bench/MeterBench.sh" "$BUILD" "$SECONDS_RUN"
fi

TMP=$(mktemp -d /tmp/kz-bench.XXXXXX)
# The programs run in a network namespace of their own. In the first eight
# seconds of each run its default route carries a trickle (a small UDP
# datagram to the peer five times a second, which the peer answers with an
# ICMP error; sent through bash's /dev/udp, as ping is not on every
# machine), so that the meter's history has bytes to write at its first
# flush, a minute in, and the figures at the end include what that write
# loads; the CPU time is counted from the tenth second on, when the link is
# idle again, so that it stays the idle meter's. Without root there are no
# namespaces: the programs run on the host's interfaces, where an idle machine
# may move nothing, and the history then writes nothing.
NS=()
NS_A=kzbench$$ NS_B=kzbenchpeer$$
cleanup() {
    # Each step may fail (the trickle ended, a namespace already gone) without
    # skipping the next: set -e would leave the trap at the first failure.
    if [ -n "${TRICKLE:-}" ]; then kill "$TRICKLE" 2>/dev/null || true; fi
    if [ ${#NS[@]} -gt 0 ]; then
        ip netns del "$NS_A" 2>/dev/null || true
        ip netns del "$NS_B" 2>/dev/null || true
    fi
    rm -rf "$TMP"
}
trap cleanup EXIT
if [ "$(id -u)" = 0 ]; then
    ip netns add "$NS_A"
    ip netns add "$NS_B"
    NS=(ip netns exec "$NS_A")
    ip link add kzb0 netns "$NS_A" type veth peer name kzb1 netns "$NS_B"
    ip -n "$NS_A" addr add 10.78.0.1/24 dev kzb0
    ip -n "$NS_B" addr add 10.78.0.2/24 dev kzb1
    ip -n "$NS_A" link set lo up
    ip -n "$NS_A" link set kzb0 up
    ip -n "$NS_B" link set kzb1 up
    ip -n "$NS_A" route add default via 10.78.0.2
fi
trickle() {
    [ ${#NS[@]} -gt 0 ] || return 0
    "${NS[@]}" bash -c 'for i in {1..40}; do echo trickle >/dev/udp/10.78.0.2/9 || true; sleep 0.2; done' \
        >/dev/null 2>&1 &
    TRICKLE=$!
}
mkdir -p "$TMP/bin" "$TMP/home"
mkdir -m 700 "$TMP/runtime"
cp "$METER" "$TMP/bin/korvane-zivav"
# A runtime folder of its own: a meter the user runs on this display would
# otherwise answer the measured start, which then ends at once.
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/home/.config" XDG_DATA_HOME="$TMP/home/.local/share" \
    XDG_RUNTIME_DIR="$TMP/runtime"

# Time on a CPU in nanoseconds, summed over the threads: finer than the clock
# ticks of /proc/PID/stat, which would count a program this quiet in single
# ticks.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s}'; }
status_kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
anon_kb() { awk '$1 == "Anonymous:" {print $2}' "/proc/$1/smaps_rollup"; }

# Whether the watcher's log ($TMP/clients) has a line listing more windows
# than the line before it: a window was added (a late removal of the previous
# program's window only shortens the list). Shell builtins only, so that
# nothing is started while the measured program starts.
client_added() {
    local before now
    {
        IFS=' ' read -r _ before || return 1
        while IFS=' ' read -r _ now; do
            [ ${#now} -gt ${#before} ] && return 0
            before=$now
        done
    } <"$TMP/clients"
    return 1
}

# Milliseconds from $1 (an EPOCHREALTIME) to that line.
first_client_ms() {
    awk -v s="$1" 'NR > 1 && length($2) > n {printf "%d", ($1 - s) * 1000; exit}
        {n = length($2)}' "$TMP/clients"
}

measure() { # name, window title, command...
    local name=$1 title=$2; shift 2
    local start mapped pid spy stamper c10 c_end
    rm -f "$TMP/spy" "$TMP/clients"
    mkfifo "$TMP/spy"
    stdbuf -oL xprop -root -spy _NET_CLIENT_LIST >"$TMP/spy" 2>/dev/null &
    spy=$!
    # One line per change: its arrival time and one "x" per window id.
    while IFS= read -r line; do echo "$EPOCHREALTIME ${line//[^x]/}"; done <"$TMP/spy" >"$TMP/clients" &
    stamper=$!
    until [ -s "$TMP/clients" ]; do sleep 0.01; done # the list as it stands
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 &
    pid=$!
    until client_added; do
        kill -0 "$pid" 2>/dev/null || { echo "$name ended early" >&2; exit 1; }
        sleep 0.01
    done
    mapped=$(first_client_ms "$start")
    kill "$spy" 2>/dev/null; wait "$spy" "$stamper" 2>/dev/null
    trickle
    # The new client is the program's window, shown under its title.
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "$name ended early" >&2; exit 1; }
        sleep 0.05
    done
    sleep "$(awk -v s="$start" -v n="$EPOCHREALTIME" 'BEGIN {d = 10 - (n - s); printf "%.2f", (d > 0 ? d : 0)}')"
    c10=$(cpu_ns "$pid")
    if [ "$SECONDS_RUN" -gt 50 ]; then
        sleep 40
        eval "${name}_rss50=$(status_kb "$pid" VmRSS)"
        eval "${name}_anon50=$(anon_kb "$pid")"
        sleep $((SECONDS_RUN - 50))
    else
        sleep $((SECONDS_RUN - 10))
    fi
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
warm_up "Bare Widgets" "${NS[@]}" "$BARE"
warm_up "Korvane Zivav" "${NS[@]}" "$TMP/bin/korvane-zivav"

measure bare "Bare Widgets" "${NS[@]}" "$BARE"
measure meter "Korvane Zivav" "${NS[@]}" "$TMP/bin/korvane-zivav"
history_written=no
[ -n "$(find "$TMP" -name history.sqlite -size +0 2>/dev/null)" ] && history_written=yes
LIMITS="$HOME/.config/korvane-zivav/limits.conf"
mkdir -p "${LIMITS%/*}"
UPLINK=$("${NS[@]}" ip route show default 2>/dev/null | awk '{for (i = 1; i < NF; i++) if ($i == "dev") {print $(i + 1); exit}}')
cat >"$LIMITS" <<CONF
[Month]
Interface=all
Limit=50 GB
Period=month
Start=1

[Week]
Interface=${UPLINK:-eth0}
Limit=10 GB
Period=week
Start=Monday

[Upload]
Interface=all
Limit=1 GB
Direction=up
Period=day
CONF
measure limits "Korvane Zivav" "${NS[@]}" "$TMP/bin/korvane-zivav"
rm -f "$LIMITS"
measure nohist "Korvane Zivav" "${NS[@]}" env KORVANE_ZIVAV_HISTORY=off "$TMP/bin/korvane-zivav"

# Scope paints per second over a stretch of seconds, read from Qt's
# painting log ("Drawing <region> of kz::TVrScope ...").
scope_paints() { grep -c 'Drawing .* of kz::TVrScope' "$TMP/paint.log" || true; }
count_paints() {
    local pid icon panel n0 n1 n2 shown=${1:-20}
    QT_LOGGING_RULES="qt.widgets.painting=true" "$TMP/bin/korvane-zivav" >"$TMP/paint.log" 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name '^Korvane Zivav$' >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "meter ended early" >&2; exit 1; }
        sleep 0.05
    done
    sleep 5
    n0=$(scope_paints)
    sleep "$shown"
    n1=$(scope_paints)
    panel=$(xdotool search --onlyvisible --classname '^panel$' 2>/dev/null | head -1)
    icon=$(xwininfo -tree -id "$panel" 2>/dev/null | awk '/korvane-zivav/ {print $1; exit}')
    [ -n "$icon" ] || { echo "no tray icon" >&2; kill "$pid"; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    until ! xdotool search --onlyvisible --name '^Korvane Zivav$' >/dev/null 2>&1; do sleep 0.05; done
    sleep 1
    n1h=$(scope_paints)
    sleep "$shown"
    n2=$(scope_paints)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    paints_shown=$(awk -v n=$((n1 - n0)) -v s="$shown" 'BEGIN {printf "%.2f", n / s}')
    paints_hidden=$(awk -v n=$((n2 - n1h)) -v s="$shown" 'BEGIN {printf "%.2f", n / s}')
}
count_paints 20

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
printf "%-8s %12s %14s %10s %12s %8s\n" program "first window" "CPU after 10s" "RSS" "anon private" threads
for p in bare meter limits nohist; do
    eval "printf '%-8s %10s ms %12s %% %7s kB %9s kB %8s\n' $p \${${p}_map} \${${p}_cpu} \${${p}_rss} \${${p}_anon} \${${p}_threads}"
done
echo "meter / bare: CPU $(ratio "$meter_cpu" "$bare_cpu") (goal <= 1.15)," \
     "anon private $(ratio "$meter_anon" "$bare_anon") (<= 1.25)," \
     "RSS $(ratio "$meter_rss" "$bare_rss") (<= 1.15)," \
     "first window $(ratio "$meter_map" "$bare_map") (<= 1.5)"
if [ "$SECONDS_RUN" -gt 50 ]; then
    echo "the meter's history was written during its run: $history_written"
    echo "memory at 50 s, before the history's first write: bare RSS ${bare_rss50} kB anon ${bare_anon50} kB;" \
         "meter RSS ${meter_rss50} kB anon ${meter_anon50} kB;" \
         "meter / bare: anon private $(ratio "$meter_anon50" "$bare_anon50") (<= 1.25)," \
         "RSS $(ratio "$meter_rss50" "$bare_rss50") (<= 1.15)"
fi
echo "history on / off: CPU $(ratio "$meter_cpu" "$nohist_cpu") (goal <= 1.10)"
echo "three data limits / none: CPU $(ratio "$limits_cpu" "$meter_cpu") (goal <= 1.05)"
echo "scope paints per second: $paints_shown shown (goal <= 1), $paints_hidden hidden (goal 0)"
