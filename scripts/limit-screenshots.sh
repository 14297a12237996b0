#!/bin/bash
# The data limit pictures of the README and the guide, taken from a real run:
#   scripts/limit-screenshots.sh [BUILD_DIR]      (as root; default: build)
# Two network namespaces joined by a veth pair; the meter runs in the first
# and watches its end of the pair, with a daily limit of 5 MB on it (and a
# monthly one on the sum, with usage entered by hand), while the second
# namespace sends it about 5.6 MB. Then the tray tooltip (pointer on the
# icon, whose bars are framed in red), the settings dialog's Data Limit page
# and the history window's limit bars are photographed, into
# docs/limit-tooltip.png, docs/limit-tab.png, docs/limit-history.png and
# the same names in docs/guide/, and the dialog's first page into
# docs/guide/settings.png. Runs itself through scripts/xsession.sh.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
METER=$BUILD/app/korvane-zivav
[ -x "$METER" ] || { echo "build korvane-zivav first" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "needs root for the network namespaces" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$ROOT/scripts/xsession.sh" -t 180 -- "$0" "$BUILD"
fi

TMP=$(mktemp -d /tmp/kz-limit-shots.XXXXXX)
A="kzlsa$$" B="kzlsb$$" PID="" SENDER=""
cleanup() {
    [ -n "$SENDER" ] && kill "$SENDER" 2>/dev/null
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
    ip netns del "$A" 2>/dev/null
    ip netns del "$B" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
source "$ROOT/tests/support/e2e-checks.sh"
portable_meter "$TMP" "$METER"

ip netns add "$A" && ip netns add "$B"
ip -n "$A" link add wwan0 type veth peer name peer0 netns "$B"
ip -n "$A" addr add 10.213.79.1/30 dev wwan0 && ip -n "$A" link set wwan0 up
ip -n "$A" link set lo up
ip -n "$B" addr add 10.213.79.2/30 dev peer0 && ip -n "$B" link set peer0 up
IFINDEX=$(ip netns exec "$A" cat /sys/class/net/wwan0/ifindex)

# The settings record: the defaults, the veth's end watched.
record_watching "$TMP/config/config.kmr" "$IFINDEX"
cat >"$TMP/config/limits.conf" <<EOF2
[Mobile]
Interface=wwan0
Limit=5 MB
Direction=both
Period=day
Warn=80,100

[Home]
Interface=all
Limit=200 GB
Direction=both
Period=month
Start=15
Warn=80,100
Used=12.5 GB $(date +%F)
EOF2

ip netns exec "$A" "$TMP/bin/korvane-zivav" >"$TMP/meter.log" 2>&1 &
PID=$!
until_ok 20 sh -c "xdotool search --onlyvisible --name '^Korvane Zivav\$' | grep -q ."
sleep 2
# About 5.6 MB into the namespace, past the limit (no notification service
# runs here, so the tooltip says the last warning).
ip netns exec "$B" python3 -c '
import socket, time
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
payload, sent = b"k" * 1200, 0
while sent < 5_400_000:
    sent += sock.sendto(payload, ("10.213.79.1", 9))
    if sent % 120000 < 1200:
        time.sleep(0.1)
' &
SENDER=$!
wait "$SENDER" || true
# A trickle into the namespace, so that the tooltip's rates are not nought.
ip netns exec "$B" python3 "$ROOT/tests/e2e/SendTraffic.py" 10.213.79.1 20000 0 0 &
SENDER=$!
sleep 3

until_ok 10 tray_icon
ICON=$(tray_icon)
eval "$(xdotool getwindowgeometry --shell "$ICON")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 3 # the tooltip shows once the pointer rests
import -window root "$TMP/root.png"
# The screen's lower right quarter, trimmed to the tooltip and the tray
# icon under it, with a black margin.
convert "$TMP/root.png" -crop 640x260+640+540 +repage -trim +repage \
    -bordercolor black -border 8 "$ROOT/docs/limit-tooltip.png"
xdotool mousemove 10 10

W=$(xdotool search --onlyvisible --name '^Korvane Zivav$' | head -1)
timeout 5 xdotool windowactivate --sync "$W" >/dev/null 2>&1 || true
xdotool key F3
until_ok 10 sh -c "xdotool search --onlyvisible --name '^Korvane Zivav Configuration\$' | grep -q ."
DLG=$(xdotool search --onlyvisible --name '^Korvane Zivav Configuration$' | head -1)
timeout 5 xdotool windowactivate --sync "$DLG" >/dev/null 2>&1 || true
sleep 1
# The dialog with its frame: its first page for the guide's settings
# picture, then the Data Limit page.
import -frame -window "$DLG" "$ROOT/docs/guide/settings.png"
xdotool key ctrl+Tab
sleep 1
import -frame -window "$DLG" "$ROOT/docs/limit-tab.png"
xdotool windowunmap "$DLG"

# Traffic History, the fourth entry of the tray icon's menu.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.5
xdotool click 3
sleep 1
xdotool key Down Down Down Down Return
until_ok 10 sh -c "xdotool search --onlyvisible --name '^Traffic History\$' | grep -q ."
HIST=$(xdotool search --onlyvisible --name '^Traffic History$' | head -1)
sleep 2
import -window "$HIST" "$TMP/history.png"
# Its upper part: the limits above the first chart's heading.
convert "$TMP/history.png" -crop 720x175+0+0 +repage "$ROOT/docs/limit-history.png"
cp "$ROOT"/docs/limit-{tooltip,tab,history}.png "$ROOT/docs/guide/"
echo "written: docs/limit-tooltip.png docs/limit-tab.png docs/limit-history.png (and in docs/guide/)"
