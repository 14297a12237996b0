#!/bin/bash
# A system-wide install run by an ordinary user: the program lies in a
# root-owned prefix that every user can read (like /usr), and runs as user
# 65534 with its own HOME, XDG folders and XDG_RUNTIME_DIR. It must start
# with no error, keep its settings under the user's XDG folders, make nothing
# in the prefix, let a second start end with 0, and end with 0 on SIGTERM.
#   UnprivilegedInstallTest.sh <korvane-zivav executable>
# Needs root to switch users; exits 77 (skipped) otherwise.
set -u
EXE=$1
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root to run the program as another user"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: no setpriv"; exit 77; }
USER_ID=65534

TMP=$(mktemp -d /tmp/kz-install.XXXXXX)
PID=""
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT
chmod 755 "$TMP"
PREFIX="$TMP/usr"
mkdir -p "$PREFIX/bin"
install -m 755 "$EXE" "$PREFIX/bin/korvane-zivav"
chmod -R go-w "$PREFIX"
HOMEDIR="$TMP/home"
mkdir -m 700 "$HOMEDIR" "$TMP/runtime"
chown "$USER_ID:$USER_ID" "$HOMEDIR" "$TMP/runtime"

fail() { echo "FAIL: $*"; sed 's/^/  | /' "$TMP"/*.log 2>/dev/null; exit 1; }
as_user() { # replaces the (background) shell, so that $! is the program
    exec setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$HOMEDIR" XDG_CONFIG_HOME="$HOMEDIR/.config" \
        XDG_DATA_HOME="$HOMEDIR/.local/share" XDG_RUNTIME_DIR="$TMP/runtime" \
        QT_QPA_PLATFORM=offscreen "$@"
}
RECORD="$HOMEDIR/.config/korvane-zivav/config.kmr"

as_user "$PREFIX/bin/korvane-zivav" >"$TMP/first.log" 2>&1 &
PID=$!
for _ in $(seq 200); do
    [ -S "$TMP/runtime/korvane-zivav-none" ] && [ "$(stat -c %s "$RECORD" 2>/dev/null)" = 44 ] && break
    kill -0 "$PID" 2>/dev/null || fail "the program ended early"
    sleep 0.05
done
[ "$(stat -c %s "$RECORD" 2>/dev/null)" = 44 ] || fail "no 44-byte record at $RECORD"
[ "$(stat -c %u "$RECORD")" = $USER_ID ] || fail "the record is not the user's own"
[ -d "$HOMEDIR/.local/share/korvane-zivav" ] || fail "no data folder under XDG_DATA_HOME"
[ "$(ls -A "$PREFIX")" = bin ] || fail "something was made in the prefix: $(ls -A "$PREFIX")"
BEFORE=$(od -An -tx1 "$RECORD"; stat -c %Y.%i "$RECORD")

as_user "$PREFIX/bin/korvane-zivav" >"$TMP/second.log" 2>&1 &
SECOND=$!
for _ in $(seq 200); do kill -0 "$SECOND" 2>/dev/null || break; sleep 0.05; done
kill -0 "$SECOND" 2>/dev/null && { kill "$SECOND"; fail "the second start kept running"; }
wait "$SECOND"; CODE=$?
[ "$CODE" = 0 ] || fail "the second start ended with $CODE"
[ "$(od -An -tx1 "$RECORD"; stat -c %Y.%i "$RECORD")" = "$BEFORE" ] ||
    fail "the second start touched the settings file"

kill -TERM "$PID"
for _ in $(seq 200); do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
kill -0 "$PID" 2>/dev/null && fail "SIGTERM did not end the program"
wait "$PID"; CODE=$?
PID=""
[ "$CODE" = 0 ] || fail "SIGTERM ended the program with $CODE"
[ "$(stat -c %s "$RECORD")" = 44 ] || fail "the record is not 44 bytes after the save at the end"
# Error and warning boxes print their text with the program's title; none
# may appear.
if grep -h "^Korvane Zivav: \|^Application Error: " "$TMP"/*.log; then
    fail "an error was shown"
fi
[ -z "$(ls -A "$HOMEDIR/.config/korvane-zivav" | grep -v '^config.kmr$')" ] ||
    fail "leftovers beside the record: $(ls -A "$HOMEDIR/.config/korvane-zivav")"
echo "PASS: settings under the user's XDG folders, nothing in the prefix, no error shown"
