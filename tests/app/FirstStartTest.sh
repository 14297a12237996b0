#!/bin/bash
# The program, copied into <tmp>/bin/ beside an empty <tmp>/config/ (which
# makes it portable), makes its folders beside bin/ and writes a 44-byte
# settings file on its first start; a second start reads the file and leaves
# it as it is.
set -u
EXE=$1
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/home/.config" QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$TMP/runtime"
mkdir -p "$TMP/bin" "$TMP/config" "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$EXE" "$TMP/bin/korvane-zivav"
fail() { echo "FAIL: $*"; exit 1; }

# Starts the program and waits until it has made its folders and file; it
# keeps running until stop.
start_and_wait_for_file() {
    "$TMP/bin/korvane-zivav" >"$TMP/run.log" 2>&1 &
    PID=$!
    for _ in $(seq 100); do
        [ -s "$TMP/config/config.kmr" ] && [ -d "$TMP/lib" ] && break
        kill -0 $PID 2>/dev/null || { cat "$TMP/run.log"; fail "the program ended early"; }
        sleep 0.1
    done
    sleep 0.5
    kill -0 $PID 2>/dev/null || { cat "$TMP/run.log"; fail "the program ended early"; }
}
stop() { kill $PID; wait $PID 2>/dev/null; }

start_and_wait_for_file
stop
for d in config data plugin lib; do [ -d "$TMP/$d" ] || fail "no $d folder"; done
SIZE=$(stat -c %s "$TMP/config/config.kmr")
[ "$SIZE" = 44 ] || fail "config.kmr is $SIZE bytes"
FIRST=$(od -An -tx1 "$TMP/config/config.kmr")
# Dated in the past, so that a rewrite shows even within one clock tick;
# the inode shows a replacement.
touch -d '2001-02-03 04:05:06' "$TMP/config/config.kmr"
START=$(stat -c %y.%i "$TMP/config/config.kmr")

start_and_wait_for_file
[ "$(od -An -tx1 "$TMP/config/config.kmr")" = "$FIRST" ] || fail "the second start changed the file"
[ "$(stat -c %y.%i "$TMP/config/config.kmr")" = "$START" ] || fail "the second start wrote the file"
stop
echo "PASS: first start wrote 44 bytes, second start read them back and wrote nothing"
