#!/bin/bash
# End-to-end test of the meter in a real X session (run it through
# scripts/xsession.sh, which provides Xvfb, openbox and the trayer tray):
#   MeterE2E.sh <korvane-zivav executable> [artifact folder]
# The program runs from a temporary program folder with HOME and
# XDG_CONFIG_HOME in a temporary folder. Every check polls for a positive
# state with a timeout; the only fixed pause is the gap that keeps two clicks
# on the tray icon from being one double click.
set -u
EXE=$1
ARTIFACTS=${2:-.}
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through scripts/xsession.sh" >&2; exit 2; }
mkdir -p "$ARTIFACTS"

TMP=$(mktemp -d /tmp/kz-e2e.XXXXXX)
NS="" PID="" TRAFFIC=()
cleanup() {
    for p in "${TRAFFIC[@]}" $PID; do kill "$p" 2>/dev/null; done
    [ -n "$NS" ] && ip netns del "$NS" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/e2e-checks.sh"
portable_meter "$TMP" "$EXE"
finish() {
    echo "$PASSED passed, $FAILED failed"
    [ "$FAILED" = 0 ] && [ "$1" = 0 ]
    exit $?
}

# --- traffic: a veth pair into a private network namespace where we may
# (root), else the loopback interface.
IFINDEX=$(cat /sys/class/net/lo/ifindex)
if [ "$(id -u)" = 0 ] && ip netns add "kze2e$$" 2>/dev/null; then
    NS="kze2e$$"
    H="kzh$$" N="kzn$$"
    if ip link add "$H" type veth peer name "$N" && ip link set "$N" netns "$NS" &&
        ip addr add 10.213.77.1/30 dev "$H" && ip link set "$H" up &&
        ip netns exec "$NS" ip addr add 10.213.77.2/30 dev "$N" &&
        ip netns exec "$NS" ip link set "$N" up; then
        IFINDEX=$(cat "/sys/class/net/$H/ifindex")
        SEND=(python3 "$(dirname "$0")/SendTraffic.py")
        # Download and upload swing against each other, so that each trace
        # is on top part of the time.
        ip netns exec "$NS" "${SEND[@]}" 10.213.77.1 300000 &
        TRAFFIC+=($!)
        "${SEND[@]}" 10.213.77.2 300000 3.14 &
        TRAFFIC+=($!)
    else
        ip netns del "$NS"; NS=""
    fi
fi
if [ -z "$NS" ]; then
    python3 "$(dirname "$0")/SendTraffic.py" 127.0.0.1 300000 &
    TRAFFIC+=($!)
fi

# --- the settings record: caption, on top, autostart, grid, 50 % opacity,
# default colours, the interface above, window at (200, 150).
LEFT=200 TOP=150
python3 - "$TMP/config/config.kmr" "$IFINDEX" $LEFT $TOP <<'PY'
import struct, sys
path, index, left, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
record = struct.pack("<6B2xIIIiIB3xIBxHH2x", 1, 1, 1, 0, 1, 1, 50, 0x000000, 0x1F1F1F,
                     index, 0x0000FF, 0, 0x00FF00, 0, left, top)
assert len(record) == 44
open(path, "wb").write(record)
PY

"$TMP/bin/korvane-zivav" >"$ARTIFACTS/meter-e2e.log" 2>&1 &
PID=$!

main_window() { xdotool search --onlyvisible --name '^Korvane Zivav$' 2>/dev/null | head -1; }
until_ok 20 test -n "$(main_window)"
W=$(main_window)
check "main window mapped" test -n "$W"
[ -n "$W" ] || finish 1

frame_pos() { # "X Y" of the window's frame
    local x y ext
    x=$(xwininfo -id "$W" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$W" | awk '/Absolute upper-left Y/ {print $4}')
    ext=$(xprop -id "$W" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
    [ -n "$ext" ] || return 1
    IFS=, read -r l _ t _ <<<"$ext"
    echo "$((x - l)) $((y - t))"
}
state_has() { xprop -id "$W" _NET_WM_STATE | grep -q "$1"; }
mapped() { xwininfo -id "$W" | grep -q 'Map State: IsViewable'; }
unmapped() { xwininfo -id "$W" | grep -q 'Map State: IsUnMapped'; }

check "window placed at the record's position" until_ok 5 test "$(frame_pos)" = "$LEFT $TOP"
check "client area 290 x 66" until_ok 5 sh -c "xwininfo -id $W | grep -q 'Width: 290' && xwininfo -id $W | grep -q 'Height: 66'"
check "keep-above" until_ok 5 state_has _NET_WM_STATE_ABOVE
check "no taskbar entry" until_ok 5 state_has _NET_WM_STATE_SKIP_TASKBAR
check "no pager entry" until_ok 5 state_has _NET_WM_STATE_SKIP_PAGER
# 50 % gives the alpha byte 128 (Qt's own conversion of 0.5 would give 127).
check "opacity 50 % is alpha 128" until_ok 5 sh -c "xprop -id $W _NET_WM_WINDOW_OPACITY | grep -q '= 2155905152$'"
check "autostart entry written" until_ok 5 grep -q "^Exec=\"$TMP/bin/korvane-zivav\"\$" "$XDG_CONFIG_HOME/autostart/Korvane Zivav.desktop"

# --- the tray icon (tray_icon: a child of trayer's panel with the program's class).
until_ok 10 tray_icon
ICON=$(tray_icon)
check "tray icon embedded" test -n "$ICON"

click() { # window, button: a real pointer click in the window's middle
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")" || return 1
    local cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
    xdotool mousemove "$cx" "$cy" # no --sync: it can hang when already there
    until_ok 5 sh -c "xdotool getmouselocation | grep -q '^x:$cx y:$cy '" || return 1
    xdotool click "$2"
    sleep 0.45 # the next click must not make a double click of this one
}
popup() { # a mapped override-redirect top-level window of the program: a menu
    local w
    for w in $(xdotool search --onlyvisible --classname '^korvane-zivav$' 2>/dev/null); do
        xwininfo -id "$w" | grep -q 'Override Redirect State: yes' || continue
        xwininfo -children -id "$w" | grep -q 'Parent window id: .*(the root window)' || continue
        echo "$w"; return 0
    done
    return 1
}
no_popup() { ! popup; }

if [ -n "$ICON" ]; then
    click "$ICON" 1
    check "left click on the tray icon hides the window" until_ok 5 unmapped
    click "$ICON" 1
    check "second left click shows it again" until_ok 5 mapped
    # A quick pair is one Trigger and one DoubleClick: both toggle.
    xdotool click --repeat 2 --delay 120 1
    sleep 0.45
    check "a quick double click hides and shows again" until_ok 5 mapped
    check "the window survived the pair as one window" test "$(main_window)" = "$W"
    click "$ICON" 3
    check "right click opens the menu" until_ok 5 popup
    xdotool key Escape
    until_ok 5 no_popup
fi

# --- F3 in the meter window opens the settings dialog, modeless.
timeout 5 xdotool windowactivate --sync "$W" >/dev/null 2>&1
xdotool key F3
dialog() { xdotool search --onlyvisible --name '^Korvane Zivav Configuration$' 2>/dev/null | head -1; }
dialog_titled() { # the window manager shows the caption exactly, with nothing appended
    local d
    d=$(dialog)
    [ -n "$d" ] && xprop -id "$d" _NET_WM_NAME | grep -q '= "Korvane Zivav Configuration"$'
}
check "F3 opens Korvane Zivav Configuration" until_ok 5 dialog_titled
DLG=$(dialog)
[ -n "$DLG" ] && xdotool windowunmap "$DLG" >/dev/null 2>&1 # out of the screenshot

# --- the scope draws the traffic: red (and, with a namespace, green) pixels.
client_x() { xwininfo -id "$W" | awk '/Absolute upper-left X/ {print $4}'; }
client_y() { xwininfo -id "$W" | awk '/Absolute upper-left Y/ {print $4}'; }
scope_shows() { # colour; the scope sits 3 pixels inside the client's corner
    import -window root "$TMP/shot.png" 2>/dev/null &&
        [ "$(convert "$TMP/shot.png" -crop 170x60+$(($(client_x) + 3))+$(($(client_y) + 3)) +repage \
            -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:mean*w*h]' info:)" \
            != 0 ]
}
check "download trace drawn in red" until_ok 15 scope_shows '#FF0000'
[ -n "$NS" ] && check "upload trace drawn in green" until_ok 15 scope_shows '#00FF00'
# Steady traffic both ways, download above upload: each sample is drawn
# once, the upload over the download, so both colours show in the newest
# columns (a zig-zag of phantom zeros under the download once hid the
# upload completely).
newest_show() { # colour: in the scope's 8 rightmost columns
    import -window root "$TMP/shot.png" 2>/dev/null &&
        [ "$(convert "$TMP/shot.png" -crop 8x60+$(($(client_x) + 3 + 162))+$(($(client_y) + 3)) +repage \
            -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:mean*w*h]' info:)" \
            != 0 ]
}
if [ -n "$NS" ]; then
    for p in "${TRAFFIC[@]}"; do kill "$p" 2>/dev/null; done
    TRAFFIC=()
    ip netns exec "$NS" "${SEND[@]}" 10.213.77.1 600000 0 0 &
    TRAFFIC+=($!)
    "${SEND[@]}" 10.213.77.2 200000 0 0 &
    TRAFFIC+=($!)
    sleep 9 # the newest columns are steady traffic only
    check "steady traffic both ways: red in the newest columns" newest_show '#FF0000'
    check "steady traffic both ways: green in the newest columns" newest_show '#00FF00'
fi
until_ok 5 sh -c "xwininfo -id $W | grep -q 'Width: 290'"
sleep 2 # a few more seconds of traffic in the picture
import -window root "$TMP/root.png" && \
    convert "$TMP/root.png" -crop 300x100+$((LEFT - 5))+$((TOP - 5)) +repage "$ARTIFACTS/meter-e2e.png"
check "screenshot kept" test -s "$ARTIFACTS/meter-e2e.png"

# --- move the window, end through the menu's Exit: code 0, position saved.
xdotool windowmove "$W" 330 260
until_ok 5 sh -c "xwininfo -id $W | grep -q 'Absolute upper-left X:  331'"
read -r NEWX NEWY <<<"$(frame_pos)"
if [ -n "$ICON" ]; then
    click "$ICON" 3
    until_ok 5 popup
    xdotool key Up Return # the last entry is Exit
else
    timeout 5 xdotool windowactivate --sync "$W" >/dev/null 2>&1
    xdotool key ctrl+x
fi
ended() { ! kill -0 "$PID" 2>/dev/null || [ "$(ps -o stat= -p "$PID")" = Z ]; }
check "Exit ends the program" until_ok 10 ended
if ended; then wait "$PID"; CODE=$?; else kill "$PID"; wait "$PID"; CODE=killed; fi
PID=""
check "exit code 0" test "$CODE" = 0
SAVED=$(python3 -c 'import struct,sys; print(*struct.unpack_from("<hh", open(sys.argv[1],"rb").read(), 38))' "$TMP/config/config.kmr")
check "new position $NEWX $NEWY in config.kmr (found $SAVED)" test "$SAVED" = "$NEWX $NEWY"
finish 0
