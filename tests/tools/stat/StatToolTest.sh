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


# --totals reads only a regular file, and waits for nothing: a pipe (which
# would block its open), a link or a folder at the history's name is status
# 1 with the reason, and is left as it was.
DATA="$TMP/data/korvane-zivav"
HISTORY="$DATA/history.sqlite"
for kind in pipe link folder; do
    rm -rf "$TMP/data" && mkdir -p "$DATA"
    case $kind in
    pipe) mkfifo "$HISTORY" ;;
    link) ln -s "$TMP/elsewhere.sqlite" "$HISTORY" ;;
    folder) mkdir "$HISTORY" ;;
    esac
    HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" timeout 10 "$STAT" --totals >"$TMP/out" 2>"$TMP/err"
    status=$?
    [ "$status" = 1 ] || fail "--totals on a $kind gave status $status, not 1"
    grep -q "not a regular file" "$TMP/err" || fail "--totals on a $kind said '$(cat "$TMP/err")'"
    [ "$(ls "$DATA")" = history.sqlite ] || fail "--totals on a $kind left $(ls "$DATA")"
    [ -e "$TMP/elsewhere.sqlite" ] && fail "--totals made the link's target"
done

# A reader leaves no file beside the history: neither when the meter is
# closed (no log), nor while it runs (its log then holds the last minutes,
# and they are read too). An earlier release's file (no schema version).
rm -rf "$TMP/data" && mkdir -p "$DATA"
TODAY=$(date +%F)
HOUR=$(date -d "$(date +'%F %H:00')" +%s)
python3 - "$HISTORY" "$HOUR" <<'PY' || fail "cannot make a history"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode = WAL")
db.execute("CREATE TABLE IF NOT EXISTS interfaces ( id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)")
db.execute("CREATE TABLE IF NOT EXISTS buckets ( hour INTEGER NOT NULL, interface INTEGER NOT NULL,"
           " down INTEGER NOT NULL, up INTEGER NOT NULL, PRIMARY KEY (hour, interface)) WITHOUT ROWID")
db.execute("INSERT INTO interfaces (name) VALUES ('all')")
db.execute("INSERT INTO buckets VALUES (?, 1, 1234, 56)", (int(sys.argv[2]),))
db.close()
PY
[ "$(ls "$DATA")" = history.sqlite ] || fail "the history was not closed: $(ls "$DATA")"
HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" timeout 10 "$STAT" --totals >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 0 ] || fail "--totals on a closed history gave status $status: $(cat "$TMP/err")"
grep -qx "$TODAY  all  down 1234  up 56" "$TMP/out" || fail "--totals printed '$(cat "$TMP/out")'"
[ "$(ls "$DATA")" = history.sqlite ] || fail "--totals left $(ls "$DATA" | tr '\n' ' ')"

# A writer that keeps its connection (and so its log) open, as the meter does.
python3 - "$HISTORY" "$HOUR" >"$TMP/writer" <<'PY' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA wal_autocheckpoint = 0")
db.execute("UPDATE buckets SET down = down + 1000")
print("written", flush=True)
# Held open until killed (its standard input is this script, already read).
time.sleep(120)
PY
writer=$!
for _ in $(seq 100); do grep -q written "$TMP/writer" && break; sleep 0.1; done
grep -q written "$TMP/writer" || { kill "$writer"; fail "the writer did not write"; }
before=$(ls "$DATA" | tr '\n' ' ')
HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" timeout 10 "$STAT" --totals >"$TMP/out" 2>"$TMP/err"
status=$?
after=$(ls "$DATA" | tr '\n' ' ')
kill "$writer"; wait "$writer" 2>/dev/null
[ "$status" = 0 ] || fail "--totals beside a writer gave status $status: $(cat "$TMP/err")"
grep -qx "$TODAY  all  down 2234  up 56" "$TMP/out" || fail "--totals beside a writer printed '$(cat "$TMP/out")'"
[ "$before" = "$after" ] || fail "--totals beside a writer: '$before' became '$after'"

# --programs on the same file: an earlier release's has no programs and
# prints nothing; once the meter's tables are there, each day's programs,
# the most bytes first, JSON lines exactly so.
HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" timeout 10 "$STAT" --programs >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 0 ] || fail "--programs on an earlier history gave status $status: $(cat "$TMP/err")"
[ -s "$TMP/out" ] && fail "--programs on an earlier history printed '$(cat "$TMP/out")'"
YESTERDAY_HOUR=$(date -d "$(date -d yesterday +'%F 12:00')" +%s)
YESTERDAY=$(date -d yesterday +%F)
python3 - "$HISTORY" "$HOUR" "$YESTERDAY_HOUR" <<'PY' || fail "cannot add programs to the history"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("CREATE TABLE programs ( id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE,"
           " name TEXT NOT NULL, icon TEXT NOT NULL, kind TEXT NOT NULL)")
db.execute("CREATE TABLE program_buckets ( hour INTEGER NOT NULL, program INTEGER NOT NULL,"
           " down INTEGER NOT NULL, up INTEGER NOT NULL, PRIMARY KEY (hour, program)) WITHOUT ROWID")
db.execute("PRAGMA user_version = 2")
db.execute("INSERT INTO programs VALUES (1, 'firefox-esr', 'Firefox ESR', 'firefox-esr', 'desktop')")
db.execute("INSERT INTO programs VALUES (2, '/usr/bin/curl', 'cu\"rl', '', 'process')")
today, yesterday = int(sys.argv[2]), int(sys.argv[3])
db.executemany("INSERT INTO program_buckets VALUES (?, ?, ?, ?)",
               [(today, 1, 1, 2), (today, 2, 500, 0), (yesterday, 1, 7, 0)])
db.close()
PY
HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" timeout 10 "$STAT" --programs --days 2 --json >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 0 ] || fail "--programs gave status $status: $(cat "$TMP/err")"
printf '%s\n' \
    "{\"day\": \"$YESTERDAY\", \"program\": \"Firefox ESR\", \"down_bytes\": 7, \"up_bytes\": 0}" \
    "{\"day\": \"$TODAY\", \"program\": \"cu\\\"rl\", \"down_bytes\": 500, \"up_bytes\": 0}" \
    "{\"day\": \"$TODAY\", \"program\": \"Firefox ESR\", \"down_bytes\": 1, \"up_bytes\": 2}" |
    diff - "$TMP/out" >&2 || fail "--programs --json printed the lines above"
HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" timeout 10 "$STAT" --programs --days 1 >"$TMP/out" 2>"$TMP/err"
printf '%s\n' "$TODAY  cu\"rl  down 500  up 0" "$TODAY  Firefox ESR  down 1  up 2" |
    diff - "$TMP/out" >&2 || fail "--programs printed the lines above"
[ "$(ls "$DATA")" = history.sqlite ] || fail "--programs left $(ls "$DATA" | tr '\n' ' ')"
# Per program, live: without --programs --live is refused; with it, every
# line is one object of exactly four keys, ticks counted from 1, and one
# "Unattributed" line ends every tick.
"$STAT" --live -n 1 >/dev/null 2>"$TMP/err"
status=$?
[ "$status" = 2 ] || fail "--live alone gave status $status, not 2"
timeout 20 "$STAT" --programs --live --json -n 2 >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 0 ] || fail "--programs --live gave status $status: $(cat "$TMP/err")"
python3 -c '
import json, sys
ticks = []
for line in sys.stdin:
    record = json.loads(line)
    assert list(record) == ["tick", "program", "down_bytes", "up_bytes"], record
    assert all(type(record[k]) is int and record[k] >= 0 for k in ("tick", "down_bytes", "up_bytes")), record
    ticks.append((record["tick"], record["program"]))
lasts = [program for (tick, program), following in zip(ticks, ticks[1:] + [(0, "")]) if following[0] != tick]
assert [tick for tick, program in ticks if program == "Unattributed"] == [1, 2], ticks
assert lasts == ["Unattributed", "Unattributed"], ticks
' <"$TMP/out" || fail "--programs --live --json printed: $(cat "$TMP/out")"

# --limits: the status for scripts, as a table. The usage comes from the
# hand-entered Used line (no history here: nothing metered), dated today,
# which is in each limit's current period.
LCFG="$TMP/lcfg/korvane-zivav"
mkdir -p "$LCFG"
run_limits() { HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/lcfg" XDG_DATA_HOME="$TMP/ldata" timeout 10 "$STAT" --limits "$@"; }
NOW=$(date +%F)
run_limits >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 3 ] || fail "--limits without a limits file gave status $status, not 3"
grep -q "$LCFG/limits.conf" "$TMP/err" || fail "--limits without a file said '$(cat "$TMP/err")'"
while IFS='|' read -r expected what content; do
    printf '%b' "${content//TODAY/$NOW}" >"$LCFG/limits.conf"
    run_limits >"$TMP/out" 2>"$TMP/err"
    status=$?
    [ "$status" = "$expected" ] || fail "--limits with $what gave status $status, not $expected: $(cat "$TMP/err")"
done <<'TABLE'
0|a limit under every threshold|[A]\nLimit=10 MB\nUsed=7.9 MB TODAY\n
1|a limit at 80 %|[A]\nLimit=10 MB\nUsed=8 MB TODAY\n
1|a threshold of its own passed|[A]\nLimit=10 MB\nWarn=50\nUsed=5 MB TODAY\n
0|no threshold and under the limit|[A]\nLimit=10 MB\nWarn=\nUsed=9.9 MB TODAY\n
2|a limit reached|[A]\nLimit=10 MB\nUsed=10 MB TODAY\n
2|a limit passed without thresholds|[A]\nLimit=10 MB\nWarn=\nUsed=11 MB TODAY\n
2|one of two limits passed|[A]\nLimit=10 MB\nUsed=8 MB TODAY\n[B]\nLimit=1 MB\nPeriod=day\nUsed=2 MB TODAY\n
0|usage of another year|[A]\nLimit=10 MB\nUsed=20 MB 2001-01-01\n
3|a group it cannot read|[A]\nLimit=10 MB\n[B]\nLimit=lots\n
3|damaged text|[A]\nthis is no setting\n
TABLE
printf '[A]\nLimit=10 MB\n' >"$LCFG/limits.conf"
run_limits --bytes >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 3 ] || fail "--limits --bytes gave status $status, not 3"
# A history that is not a regular file: an error, and left alone.
mkdir -p "$TMP/ldata/korvane-zivav"
mkfifo "$TMP/ldata/korvane-zivav/history.sqlite"
run_limits >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 3 ] || fail "--limits on a pipe gave status $status, not 3"
[ -p "$TMP/ldata/korvane-zivav/history.sqlite" ] || fail "--limits replaced the pipe"
rm "$TMP/ldata/korvane-zivav/history.sqlite"

# --json: one object per limit, exactly its keys, in order.
printf '[Mobile]\nInterface=wwan0\nLimit=50 GB\nUsed=31.2 GB %s\n\n[Sum]\nLimit=1 GiB\nPeriod=week\nStart=Monday\n' "$NOW" >"$LCFG/limits.conf"
run_limits --json >"$TMP/out" 2>"$TMP/err"
status=$?
[ "$status" = 0 ] || fail "--limits --json gave status $status: $(cat "$TMP/err")"
python3 -c '
import datetime, json, sys
lines = sys.stdin.read().splitlines()
assert len(lines) == 2, lines
keys = ["name", "interface", "period_start", "period_end", "limit_bytes", "used_bytes",
        "share", "days_left", "allowance_bytes_per_day", "projected_bytes"]
mobile, total = (json.loads(line) for line in lines)
for record in (mobile, total):
    assert list(record) == keys, record
    start = datetime.datetime.fromisoformat(record["period_start"])
    end = datetime.datetime.fromisoformat(record["period_end"])
    assert start.utcoffset() is not None and start < end, record
    assert record["days_left"] >= 1, record
assert mobile["name"] == "Mobile" and mobile["interface"] == "wwan0", mobile
assert mobile["limit_bytes"] == 50000000000 and mobile["used_bytes"] == 31200000000, mobile
assert mobile["share"] == 0.624, mobile
assert datetime.datetime.fromisoformat(mobile["period_start"]).day == 1, mobile
assert mobile["allowance_bytes_per_day"] == 18800000000 // mobile["days_left"], mobile
assert total["interface"] == "all" and total["limit_bytes"] == 1 << 30, total
assert datetime.datetime.fromisoformat(total["period_start"]).weekday() == 0, total
assert total["used_bytes"] == 0 and total["projected_bytes"] == 0 and total["share"] == 0, total
' <"$TMP/out" || fail "--limits --json printed: $(cat "$TMP/out")"
run_limits >"$TMP/out" 2>"$TMP/err"
grep -q '^Mobile (wwan0): .*, 31.2 of 50 GB (62 %), [0-9]* days\? left, .* a day, on track for ' "$TMP/out" ||
    fail "--limits printed: $(cat "$TMP/out")"

echo "ok: $LINES JSON lines, status 130; --totals without a history: status 1; on a pipe, a link, a folder: status 1; reads leave no files; --limits: statuses 0 to 3 as they should be"
