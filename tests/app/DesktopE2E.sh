#!/bin/bash
# The meter as a well-behaved desktop program, in a real X session (run it
# through scripts/xsession.sh: Xvfb, openbox, trayer):
#   DesktopE2E.sh <korvane-zivav executable> [artifact folder]
# A frame without minimise or maximise buttons; a minimised meter counts as
# hidden and comes back by a second start and by a tray click; the second
# start ends with 0 and leaves the settings file alone; the position is saved
# two seconds after a move and again on SIGTERM, which ends the meter with 0;
# without a caption quick clicks move nothing, the body drags the window and
# a right click still opens the menu; the settings dialog is transient for the meter.
# The program runs from a temporary portable folder, with HOME, the XDG
# folders and XDG_RUNTIME_DIR of its own.
set -u
EXE=$1
ARTIFACTS=${2:-.}
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run through scripts/xsession.sh" >&2; exit 2; }
mkdir -p "$ARTIFACTS"

TMP=$(mktemp -d /tmp/kz-desktop.XXXXXX)
PID=""
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/e2e-checks.sh"
portable_meter "$TMP" "$EXE"
RECORD="$TMP/config/config.kmr"
finish() {
    if [ "$FAILED" != 0 ]; then # what the screen and the meter showed
        import -window root "$ARTIFACTS/desktop-failure.png" 2>/dev/null
        tail -n 20 "$ARTIFACTS/desktop-e2e.log" 2>/dev/null | sed 's/^/  | /'
    fi
    echo "$PASSED passed, $FAILED failed"
    [ "$FAILED" = 0 ]
    exit $?
}

write_record() { # caption left top
    python3 - "$RECORD" "$1" "$2" "$3" <<'PY'
import struct, sys
path, caption, left, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
record = struct.pack("<6B2xIIIiIB3xIBxHH2x", 1, caption, 0, 0, 1, 0, 80, 0x000000, 0x1F1F1F,
                     -1, 0x0000FF, 0, 0x00FF00, 0, left, top)
open(path, "wb").write(record)
PY
}
saved_position() {
    python3 -c 'import struct,sys; print(*struct.unpack_from("<hh", open(sys.argv[1],"rb").read(), 38))' "$RECORD"
}
saved_is() { test "$(saved_position)" = "$1 $2"; }
main_window() { xdotool search --onlyvisible --name '^Korvane Zivav$' 2>/dev/null | head -1; }
frame_pos() { # "X Y" of the window's frame
    local x y ext l t
    x=$(xwininfo -id "$W" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$W" | awk '/Absolute upper-left Y/ {print $4}')
    ext=$(xprop -id "$W" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
    [ -n "$ext" ] || return 1
    IFS=, read -r l _ t _ <<<"$ext"
    echo "$((x - l)) $((y - t))"
}
mapped() { xwininfo -id "$W" | grep -q 'Map State: IsViewable'; }
not_mapped() { ! mapped; }
normal_state() { xprop -id "$W" WM_STATE | grep -q 'window state: Normal'; }
shown_normal() { mapped && normal_state && ! xprop -id "$W" _NET_WM_STATE | grep -q HIDDEN; }
ended() { ! kill -0 "$PID" 2>/dev/null || [ "$(ps -o stat= -p "$PID")" = Z ]; }
tray_icon() {
    local panel
    panel=$(xdotool search --onlyvisible --classname '^panel$' 2>/dev/null | head -1)
    [ -n "$panel" ] || return 1
    xwininfo -tree -id "$panel" | awk '/korvane-zivav/ {print $1; exit}' | grep .
}
click_at() { # x y button: a real pointer click
    xdotool mousemove "$1" "$2"
    until_ok 5 sh -c "xdotool getmouselocation | grep -q '^x:$1 y:$2 '" || return 1
    xdotool click "$3"
    sleep 0.45 # the next click must not make a double click of this one
}
click() { # window button: in the window's middle
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")" || return 1
    click_at $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "$2"
}
popup() { # a mapped override-redirect top-level window of the program: a menu
    local w
    for w in $(xdotool search --onlyvisible --classname '^korvane-zivav$' 2>/dev/null); do
        xwininfo -id "$w" | grep -q 'Override Redirect State: yes' || continue
        xwininfo -children -id "$w" | grep -q 'Parent window id: .*(the root window)' || continue
        return 0
    done
    return 1
}
no_popup() { ! popup; }
start_meter() {
    "$TMP/bin/korvane-zivav" >>"$ARTIFACTS/desktop-e2e.log" 2>&1 &
    PID=$!
    until_ok 20 test -n "$(main_window)"
    W=$(main_window)
}

# --- 1. with a caption: frame, minimise, second start, tray, move, SIGTERM.
write_record 1 200 150
start_meter
check "main window mapped" test -n "$W"
[ -n "$W" ] || finish

# The decorations field (third number) asks for a title bar, border and
# resize handles only: no menu (16), minimise (32) or maximise (64) button.
motif_ok() {
    local hints flags functions decorations
    hints=$(xprop -id "$W" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r flags functions decorations _ <<<"$hints"
    [ -n "$decorations" ] && [ $((flags & 3)) = 3 ] && [ $((decorations & 112)) = 0 ] &&
        [ $((decorations & 8)) = 8 ] && [ $((functions & 56)) = 0 ]
}
check "no minimise, maximise or close button asked for" until_ok 5 motif_ok
import -window root "$TMP/root.png" &&
    convert "$TMP/root.png" -crop 320x120+190+130 +repage "$ARTIFACTS/desktop-caption.png"

BEFORE=$(od -An -tx1 "$RECORD"; stat -c %Y.%i "$RECORD")
xdotool windowminimize "$W"
check "the window can be minimised (iconic)" until_ok 5 not_mapped
"$TMP/bin/korvane-zivav" >"$TMP/second.log" 2>&1 &
SECOND=$!
until_ok 15 sh -c "! kill -0 $SECOND 2>/dev/null"
if kill -0 "$SECOND" 2>/dev/null; then kill "$SECOND"; CODE=running; else wait "$SECOND"; CODE=$?; fi
check "a second start ends with status 0 (got $CODE)" test "$CODE" = 0
check "the second start brings the first meter back, normal" until_ok 5 shown_normal
check "the first meter is still running" kill -0 "$PID"
check "the second start left the settings file alone" \
    test "$(od -An -tx1 "$RECORD"; stat -c %Y.%i "$RECORD")" = "$BEFORE"
check "one meter window" test "$(xdotool search --onlyvisible --name '^Korvane Zivav$' | wc -l)" = 1

until_ok 10 tray_icon
ICON=$(tray_icon)
check "tray icon embedded" test -n "$ICON"
if [ -n "$ICON" ]; then
    xdotool windowminimize "$W"
    until_ok 5 not_mapped
    click "$ICON" 1
    check "a tray click restores a minimised meter" until_ok 5 shown_normal
    click "$ICON" 3
    until_ok 5 popup
    import -window root "$TMP/root.png" &&
        convert "$TMP/root.png" -crop 220x200+1060+560 +repage "$ARTIFACTS/desktop-menu.png"
    xdotool key Escape
    until_ok 5 no_popup
fi

xdotool windowmove "$W" 330 260
until_ok 5 sh -c "xwininfo -id $W | grep -q 'Absolute upper-left X:  331'"
read -r NEWX NEWY <<<"$(frame_pos)"
check "the position is saved about two seconds after a move" \
    until_ok 6 saved_is "$NEWX" "$NEWY"
xdotool windowmove "$W" 360 280
until_ok 5 sh -c "xwininfo -id $W | grep -q 'Absolute upper-left X:  361'"
read -r NEWX NEWY <<<"$(frame_pos)"
kill -TERM "$PID"
check "SIGTERM ends the meter" until_ok 10 ended
if ended; then wait "$PID"; CODE=$?; else kill -9 "$PID"; wait "$PID"; CODE=killed; fi
PID=""
check "SIGTERM gives status 0 (got $CODE)" test "$CODE" = 0
check "SIGTERM right after a move saves it (found $(saved_position))" \
    test "$(saved_position)" = "$NEWX $NEWY"
no_tray_icon() { ! tray_icon; }
check "the tray icon went with the meter" until_ok 5 no_tray_icon

# --- 2. without a caption: drag the body, right click, dialog above it.
write_record 0 300 200
start_meter
check "captionless meter mapped" test -n "$W"
[ -n "$W" ] || finish
until_ok 5 sh -c "xwininfo -id $W | grep -q 'Absolute upper-left X:  300'"
no_decorations() {
    local hints flags decorations
    hints=$(xprop -id "$W" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r flags _ decorations _ <<<"$hints"
    [ -n "$decorations" ] && [ $((flags & 2)) = 2 ] && [ "$decorations" = 0x0 ]
}
check "without a caption no decorations at all" until_ok 5 no_decorations
xdotool mousemove 340 230
until_ok 5 sh -c "xdotool getmouselocation | grep -q '^x:340 y:230 '"
# Quick clicks without motion (press and release in one go) move nothing,
# save nothing, and the click after them is not taken by a move.
for _ in 1 2 3; do xdotool mousedown 1 mouseup 1; sleep 0.45; done
sleep 0.3
check "quick clicks leave the captionless meter where it was" \
    sh -c "xwininfo -id $W | grep -q 'Absolute upper-left X:  300' && xwininfo -id $W | grep -q 'Absolute upper-left Y:  200'"
xdotool click 3
check "a right click after quick clicks opens the menu" until_ok 5 popup
xdotool key Escape
until_ok 5 no_popup
sleep 2.5
check "quick clicks save no position" saved_is 300 200
xdotool mousedown 1
sleep 0.5 # the window manager takes the pointer over
for step in 1 2 3 4 5; do xdotool mousemove $((340 + step * 20)) $((230 + step * 10)); sleep 0.05; done
# One more step to the same end point, in case the first ones came before the
# window manager had the pointer: the move follows the pointer's offset from
# the press, so the end position does not depend on that.
sleep 0.3
xdotool mousemove 441 281
sleep 0.1
xdotool mousemove 440 280
sleep 0.3
xdotool mouseup 1
check "dragging the body moves the window" \
    until_ok 5 sh -c "xwininfo -id $W | grep -q 'Absolute upper-left X:  400' && xwininfo -id $W | grep -q 'Absolute upper-left Y:  250'"
check "the dragged position is saved" until_ok 6 saved_is 400 250
click_at 420 270 3
check "a right click on the body still opens the menu" until_ok 5 popup
xdotool key Escape
until_ok 5 no_popup

timeout 5 xdotool windowactivate --sync "$W" >/dev/null 2>&1
xdotool key F3
dialog() { xdotool search --onlyvisible --name '^Korvane Zivav Configuration$' 2>/dev/null | head -1; }
until_ok 5 test -n "$(dialog)"
DLG=$(dialog)
check "F3 opens the settings dialog" test -n "$DLG"
transient_for_meter() {
    [ "$(xprop -id "$DLG" WM_TRANSIENT_FOR | awk '{print $NF}')" = "$(printf '0x%x' "$W")" ]
}
[ -n "$DLG" ] && check "the dialog is transient for the meter" transient_for_meter
import -window root "$TMP/root.png" &&
    convert "$TMP/root.png" -crop 1000x560+280+180 +repage "$ARTIFACTS/desktop-dialog.png"

kill -TERM "$PID"
until_ok 10 ended
wait "$PID" 2>/dev/null
PID=""
finish
