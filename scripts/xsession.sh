#!/bin/bash
# Runs one command inside a private X session: Xvfb on a free display, the
# openbox window manager and the trayer system tray, each waited for before
# the next starts. Everything is torn down when the command ends.
#   scripts/xsession.sh [-t SECONDS] [-c] [-x] -- command args...
#   -c  also start xcompmgr, so that window opacity really blends on screen
#   -x  the X server alone: no window manager and no tray, for tests that
#       play the window manager themselves
# Exit status: the command's; 3 when a part of the session did not come up.
#
# Each part gets two tries of at most 30 s each: a part that dies or does not
# come up is started once more. When a part fails for good, every part's
# state and log is printed.
#
# Openbox sets _NET_SUPPORTING_WM_CHECK as soon as it owns the screen, but
# only then loads its theme and fonts. Right after the packages were
# installed nothing is cached yet and that takes a while; a tray panel
# mapped in that gap was not shown for more than a minute (measured: 75 s
# with a cold font cache, 0.1 s with a warm one). So openbox counts as up
# only once it has published its theme (_OB_THEME) and the work area, the
# last things it does before it handles requests.
set -u
TIMEOUT=0
COMPOSITE=0
BARE=0
while [ $# -gt 0 ]; do
    case "$1" in
        -t) TIMEOUT=$2; shift 2 ;;
        -c) COMPOSITE=1; shift ;;
        -x) BARE=1; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: xsession.sh [-t SECONDS] [-c] [-x] -- command..." >&2; exit 2; }

PART_TRY_SECONDS=${XSESSION_PART_TRY_SECONDS:-30}
WORK=$(mktemp -d /tmp/kz-xsession.XXXXXX)
PIDS=()
NAMES=()
cleanup() {
    for ((i=${#PIDS[@]}-1; i>=0; i--)); do kill "${PIDS[$i]}" 2>/dev/null; done
    for ((i=${#PIDS[@]}-1; i>=0; i--)); do
        for _ in $(seq 50); do kill -0 "${PIDS[$i]}" 2>/dev/null || break; sleep 0.1; done
        kill -9 "${PIDS[$i]}" 2>/dev/null
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Every part's process state and log, and what the X server shows.
report() {
    local i
    echo "xsession: state of the session's parts:" >&2
    for ((i=0; i<${#PIDS[@]}; i++)); do
        if kill -0 "${PIDS[$i]}" 2>/dev/null; then
            echo "  ${NAMES[$i]} (pid ${PIDS[$i]}): running, $(ps -o stat=,etime= -p "${PIDS[$i]}")" >&2
        else
            echo "  ${NAMES[$i]} (pid ${PIDS[$i]}): not running" >&2
        fi
    done
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        echo "  root window properties:" >&2
        xprop -root _NET_SUPPORTING_WM_CHECK _OB_THEME _NET_WORKAREA 2>&1 | sed 's/^/    /' >&2
        echo "  top-level windows:" >&2
        xwininfo -root -children 2>&1 | sed -n '/children/,$p' | sed 's/^/    /' >&2
    fi
    for log in "$WORK"/*.log; do
        [ -e "$log" ] || continue
        echo "  --- $(basename "$log"):" >&2
        sed 's/^/    | /' "$log" >&2
    done
}

# start_part NAME READY-COMMAND -- COMMAND...: starts COMMAND (logging to
# NAME.log) and polls READY-COMMAND (a shell function or command) in 50 ms
# steps. A part that dies, or is not ready within its try, is started once
# more; after the second failure the session gives up with status 3.
start_part() {
    local name=$1 ready=$2; shift 3
    local try pid end why
    for try in 1 2; do
        echo "=== try $try" >>"$WORK/$name.log"
        "$@" >>"$WORK/$name.log" 2>&1 &
        pid=$!
        PIDS+=("$pid")
        NAMES+=("$name")
        end=$((SECONDS + PART_TRY_SECONDS))
        why=""
        until "$ready" >/dev/null 2>&1; do
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid"
                why="exited with status $?"
                break
            fi
            if [ $SECONDS -ge $end ]; then
                why="not up after $PART_TRY_SECONDS s"
                kill "$pid" 2>/dev/null
                break
            fi
            sleep 0.05
        done
        [ -z "$why" ] && return 0
        echo "xsession: $name $why (try $try of 2)" >&2
    done
    echo "xsession: $name did not come up" >&2
    report
    exit 3
}

display_free() {
    [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ] &&
        ! grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}

for _ in $(seq 50); do
    N=$((100 + RANDOM % 900))
    display_free "$N" || continue
    Xvfb ":$N" -screen 0 1280x800x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    XPID=$!
    for _ in $(seq 100); do
        [ "$(cat "/tmp/.X$N-lock" 2>/dev/null | tr -d ' ')" = "$XPID" ] && break
        kill -0 $XPID 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 $XPID 2>/dev/null; then PIDS+=("$XPID"); NAMES+=(Xvfb); break; fi
done
export DISPLAY=":$N"
xserver_ready() { xdpyinfo; }
for _ in $(seq 400); do xserver_ready >/dev/null 2>&1 && break; sleep 0.05; done
xserver_ready >/dev/null 2>&1 || { echo "xsession: Xvfb did not come up" >&2; report; exit 3; }

openbox_ready() {
    local id
    id=$(xprop -root _NET_SUPPORTING_WM_CHECK | awk '/window id/ {print $NF}')
    [ -n "$id" ] && xprop -id "$id" _NET_WM_NAME | grep -q '= "' &&
        xprop -root _OB_THEME | grep -q '= "' &&
        xprop -root _NET_WORKAREA | grep -q ' = '
}
[ "$BARE" = 1 ] || start_part openbox openbox_ready -- openbox --sm-disable

# Ready when its panel is mapped and, where python3 can ask libX11, it owns
# the tray selection that Qt looks for.
tray_owned() {
    command -v python3 >/dev/null || return 0
    python3 - <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
owner = x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) if d else 0
if d:
    x.XCloseDisplay(d)
sys.exit(0 if owner else 1)
PY
}
trayer_ready() { xdotool search --onlyvisible --classname '^panel$' && tray_owned; }
[ "$BARE" = 1 ] || start_part trayer trayer_ready -- trayer --edge bottom --align right --widthtype request --height 24
if [ "$COMPOSITE" = 1 ]; then
    xcompmgr >"$WORK/xcompmgr.log" 2>&1 &
    PIDS+=($!)
    NAMES+=(xcompmgr)
    sleep 0.3
fi

export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER
if [ "$TIMEOUT" -gt 0 ]; then
    timeout "$TIMEOUT" "$@" &
else
    "$@" &
fi
CPID=$!
PIDS+=("$CPID")
NAMES+=(command)
wait "$CPID"
exit $?
