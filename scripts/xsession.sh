#!/bin/bash
# Runs one command inside a private X session: Xvfb on a free display, the
# openbox window manager and the trayer system tray, each waited for before
# the next starts. Everything is torn down when the command ends.
#   scripts/xsession.sh [-t SECONDS] [-c] -- command args...
#   -c  also start xcompmgr, so that window opacity really blends on screen
# Exit status: the command's; 3 when a part of the session did not come up.
set -u
TIMEOUT=0
COMPOSITE=0
while [ $# -gt 0 ]; do
    case "$1" in
        -t) TIMEOUT=$2; shift 2 ;;
        -c) COMPOSITE=1; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: xsession.sh [-t SECONDS] [-c] -- command..." >&2; exit 2; }

WORK=$(mktemp -d /tmp/kz-xsession.XXXXXX)
PIDS=()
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

wait_for() { # description, command...
    local what=$1; shift
    for _ in $(seq 400); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "xsession: $what did not come up" >&2
    cat "$WORK"/*.log >&2 2>/dev/null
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
    if kill -0 $XPID 2>/dev/null; then PIDS+=("$XPID"); break; fi
done
export DISPLAY=":$N"
wait_for "Xvfb" xdpyinfo
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_for "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
trayer --edge bottom --align right --widthtype request --height 24 >"$WORK/trayer.log" 2>&1 &
PIDS+=($!)
wait_for "trayer" xdotool search --onlyvisible --classname '^panel$'
if [ "$COMPOSITE" = 1 ]; then
    xcompmgr >"$WORK/xcompmgr.log" 2>&1 &
    PIDS+=($!)
    sleep 0.3
fi

export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
if [ "$TIMEOUT" -gt 0 ]; then
    timeout "$TIMEOUT" "$@" &
else
    "$@" &
fi
CPID=$!
PIDS+=("$CPID")
wait "$CPID"
exit $?
