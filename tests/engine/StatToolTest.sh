#!/bin/bash
# korvane-zivav-stat as a script uses it: --version, one JSON object per
# line (and nothing else) with exactly its five keys, and Ctrl-C ending it with status 130
# after the last complete line.
set -u
STAT=$1
VERSION=$2 # the project's version, which --version must print
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$("$STAT" --version) || fail "--version failed"
[ "$version" = "korvane-zivav-stat $VERSION" ] || fail "--version said '$version', not $VERSION"

TMP=$(mktemp -d /tmp/kz-stat-test.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
"$STAT" --json -n 1000 >"$TMP/out" 2>"$TMP/err" &
pid=$!
for _ in $(seq 100); do
    [ "$(grep -c "^{" "$TMP/out")" -ge 2 ] && break
    sleep 0.1
done
[ "$(grep -c '^{' "$TMP/out")" -ge 2 ] || { kill "$pid"; fail "no two JSON lines in 10 s"; }
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" = 130 ] || fail "Ctrl-C gave status $status, not 130"
[ -s "$TMP/err" ] && fail "wrote to stderr: $(cat "$TMP/err")"
[ "$(tail -c 1 "$TMP/out" | od -An -c | tr -d ' ')" = '\n' ] || fail "the last line is not complete"

python3 -c '
import json, sys
for line in sys.stdin:
    record = json.loads(line)
    keys = ["interval_ms", "down_bytes", "up_bytes", "down_rate", "up_rate"]
    assert list(record) == keys, record
    assert all(type(record[k]) is int and record[k] >= 0 for k in keys), record
    assert record["interval_ms"] > 0, record
    for d in ("down", "up"):
        b, i = record[d + "_bytes"], record["interval_ms"]
        assert record[d + "_rate"] == (b * 2000 + i) // (2 * i), record
' <"$TMP/out" || fail "a line is not a JSON object as it should be: $(cat "$TMP/out")"
LINES=$(grep -c '^{' "$TMP/out")

# --totals reads the history of the user's data folder (a throw-away one
# here): none yet is status 1 with the file named, a bad count status 2.
HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" "$STAT" --totals --json >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 1 ] || fail "--totals without a history gave status $status, not 1"
grep -q "$TMP/data/korvane-zivav/history.sqlite" "$TMP/err" || fail "--totals said '$(cat "$TMP/err")'"
[ -s "$TMP/out" ] && fail "--totals without a history printed '$(cat "$TMP/out")'"
[ -e "$TMP/data/korvane-zivav" ] && fail "--totals made the data folder"
HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" "$STAT" --totals --days 0 2>/dev/null
status=$?
[ "$status" = 2 ] || fail "--days 0 gave status $status, not 2"

echo "ok: $LINES JSON lines, status 130; --totals without a history: status 1"
