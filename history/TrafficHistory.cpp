#include "TrafficHistory.h"

#include <algorithm>
#include <set>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "CountColumns.h"
#include "HistoryFile.h"
#include "HistoryPeek.h"
#include "SqliteConnection.h"

namespace kz {

namespace {

// The tables, as SQLite keeps their text in sqlite_master (it drops the
// IF NOT EXISTS that earlier releases wrote): a file is ours when its tables
// read exactly so.
// Since is the schema version that brought the table: a file of an earlier
// version gets it made at the open.
struct TTable {
    const char* Name;
    const char* Sql;
    int Since;
};
const TTable schema[] = {
    // Interface names once, their rows by number: the bucket rows stay small.
    {"interfaces", "CREATE TABLE interfaces ( id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
     1},
    // One row per local clock hour (its start in UTC seconds) and interface.
    {"buckets",
     "CREATE TABLE buckets ( hour INTEGER NOT NULL, interface INTEGER NOT NULL,"
     " down INTEGER NOT NULL, up INTEGER NOT NULL,"
     " PRIMARY KEY (hour, interface)) WITHOUT ROWID",
     1},
    // Programs by their stable key, with the newest name, icon and kind.
    {"programs",
     "CREATE TABLE programs ( id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE,"
     " name TEXT NOT NULL, icon TEXT NOT NULL, kind TEXT NOT NULL)",
     2},
    // One row per local clock hour and program, as the interface buckets.
    {"program_buckets",
     "CREATE TABLE program_buckets ( hour INTEGER NOT NULL, program INTEGER NOT NULL,"
     " down INTEGER NOT NULL, up INTEGER NOT NULL,"
     " PRIMARY KEY (hour, program)) WITHOUT ROWID",
     2},
    // The data limits' warnings given: one row per limit (by name), period
    // (its first moment in UTC seconds) and threshold in percent (-1: the
    // projection over the limit).
    {"limit_warnings",
     "CREATE TABLE limit_warnings ( name TEXT NOT NULL, period_start INTEGER NOT NULL,"
     " threshold INTEGER NOT NULL,"
     " PRIMARY KEY (name, period_start, threshold)) WITHOUT ROWID",
     2},
};

} // namespace

TTrafficHistory::TTrafficHistory(QString databasePath, TMode mode, QTimeZone zone)
    : path(std::move(databasePath)), mode(mode), zone(std::move(zone)) {}

TTrafficHistory::~TTrafficHistory() {
    // The log and its index were kept beside the file between writes; the
    // last connection without that wish copies the log into the file and
    // removes both, so that an ended meter leaves the file alone.
    // (A file removed meanwhile is not made again for it.)
    if (mode != TMode::ReadWrite || !onDisk || !THistoryFile::IsFile(path) ||
        !THistoryFile::IsFile(path + QStringLiteral("-wal")))
        return;
    TSqliteConnection db;
    QString reason;
    if (Connect(db, BusyTimeoutMs, false, reason) == TResult::Done)
        db.FirstText("PRAGMA user_version");
}

std::uint64_t TTrafficHistory::AddSaturated(std::uint64_t a, std::uint64_t b) {
    return a > MaxCount - std::min(b, MaxCount) ? MaxCount : a + b;
}

std::int64_t TTrafficHistory::Now() const {
    return Clock ? Clock() : QDateTime::currentSecsSinceEpoch();
}

void TTrafficHistory::Report(const QString& message) {
    problem = message;
    if (OnProblem)
        OnProblem(message);
}

bool TTrafficHistory::Open() {
    if (OpenAtFirstWrite && mode == TMode::ReadWrite && !path.isEmpty()) {
        openDeferred = true;
        return true;
    }
    return OpenNow(false);
}

bool TTrafficHistory::OpenNow(bool retry) {
    if (path.isEmpty())
        return false;
    QString reason;
    TResult result = CheckFile(reason);
    if ((result == TResult::Damaged || result == TResult::NotOurs) && mode == TMode::ReadWrite) {
        MoveAside(result, reason);
        result = CheckFile(reason);
    }
    if (result == TResult::Done) {
        onDisk = true;
        openFailed = false;
        return true;
    }
    Forget();
    openFailed = true;
    // A retry that fails again says nothing: the first failure was said.
    if (mode == TMode::ReadWrite && !retry)
        Report(QStringLiteral("The traffic history cannot be kept in \"%1\": %2. The meter "
                              "keeps metering; this run's history is kept in memory and "
                              "written when the file can be opened.")
                   .arg(path, reason));
    else if (mode == TMode::ReadOnly)
        problem = QStringLiteral("cannot read the traffic history \"%1\": %2").arg(path, reason);
    return false;
}

TTrafficHistory::TResult TTrafficHistory::Failure(const TSqliteConnection& db, QString& reason) {
    reason = db.LastError().Message;
    return db.LastError().IsDamage() ? TResult::Damaged : TResult::Failed;
}

TTrafficHistory::TResult TTrafficHistory::CheckFile(QString& reason) {
    Forget();
    TSqliteConnection db;
    TResult result = Connect(db, BusyTimeoutMs, true, reason);
    if (result == TResult::Done)
        result = Check(db, true, reason);
    if (result == TResult::Done && mode == TMode::ReadWrite)
        PurgeStep(db);
    return result;
}

TTrafficHistory::TResult TTrafficHistory::Connect(TSqliteConnection& db, int busyTimeoutMs,
                                                  bool keepLog, QString& reason) const {
    if (reason = THistoryFile::NotRegular(path); !reason.isEmpty())
        return TResult::Failed;
    if (mode == TMode::ReadOnly) {
        if (!THistoryFile::IsFile(path)) {
            reason = QStringLiteral("no such file");
            return TResult::Failed;
        }
        // A reader creates nothing beside the file.
        if (!db.Open(THistoryFile::ReaderName(path), TSqliteConnection::TAccess::ReadOnly,
                     busyTimeoutMs))
            return Failure(db, reason);
        return TResult::Done;
    }
    // The meter keeps the log and its index beside the file between its
    // writes, emptied: a reader opening meanwhile then reads the file with
    // them, as it does while a writer is open. Were they removed as the
    // meter's connection closes, a reader would open the file as immutable
    // and could read it torn while the meter writes.
    if (!db.Open(path, TSqliteConnection::TAccess::ReadWrite, busyTimeoutMs) ||
        (keepLog && (!db.KeepLog() || !db.Exec("PRAGMA journal_size_limit = 0"))))
        return Failure(db, reason);
    return TResult::Done;
}

TTrafficHistory::TResult TTrafficHistory::Check(TSqliteConnection& db, bool full, QString& reason) {
    // SQLite reads nothing until the first statement: a file that is no
    // database shows here. The full check reads every page, so a large file
    // gets only the header and the schema read below.
    if (full && QFileInfo(path).size() <= FullCheckUpToBytes) {
        const std::optional<QString> check = db.FirstText("PRAGMA quick_check");
        if (!check)
            return Failure(db, reason);
        if (*check != QLatin1String("ok")) {
            reason = QStringLiteral("its integrity check failed");
            return TResult::Damaged;
        }
    }
    // A later open reads the version alone: the tables were checked at the
    // open, and what another program adds to them since (a trigger, say)
    // shows as its statements fail. A file at another version (one made
    // anew at the name, say) is checked in full.
    const std::optional<QString> version =
        full ? std::nullopt : db.FirstText("PRAGMA user_version");
    const TResult schemaResult =
        version == QString::number(SchemaVersion) ? TResult::Done : CheckSchema(db, reason);
    if (mode == TMode::ReadOnly || schemaResult != TResult::Done)
        return schemaResult;
    // A reader (the stat tool, a second window) never waits for the writer.
    const std::optional<QString> journal = db.FirstText("PRAGMA journal_mode = WAL");
    if (!journal)
        return Failure(db, reason);
    if (journal->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        reason = QStringLiteral("it cannot be switched to write-ahead logging");
        return TResult::Failed;
    }
    return TResult::Done;
}

TTrafficHistory::TResult TTrafficHistory::Reopen(TSqliteConnection& db, int busyTimeoutMs,
                                                 QString& reason) {
    const TResult result = Connect(db, busyTimeoutMs, true, reason);
    return result == TResult::Done ? Check(db, false, reason) : result;
}

TTrafficHistory::TResult TTrafficHistory::ReadSchema(TSqliteConnection& db, std::int64_t& version,
                                                     std::set<QString>& found,
                                                     QString& reason) const {
    {
        TSqliteConnection::TStatement read(db, "PRAGMA user_version");
        if (!read.Next())
            return Failure(db, reason);
        version = read.Int(0);
    }
    if (version < 0 || version > SchemaVersion) {
        reason = QStringLiteral("its schema version is %1, not %2").arg(version).arg(SchemaVersion);
        return TResult::NotOurs;
    }
    TSqliteConnection::TStatement tables(db, "SELECT type, name, tbl_name, sql FROM sqlite_master");
    while (tables.Next()) {
        const QString type = tables.Text(0);
        const QString name = tables.Text(1);
        const QString table = tables.Text(2);
        const TTable* ours = std::find_if(std::begin(schema), std::end(schema),
                                          [&](const TTable& t) { return name == t.Name; });
        if (type == QLatin1String("table") && ours != std::end(schema) &&
            tables.Text(3) == QLatin1String(ours->Sql)) {
            found.insert(name);
            continue;
        }
        // The indexes SQLite makes for a key or a UNIQUE column, and the
        // statistics an ANALYZE run by hand leaves, do no harm.
        if ((type == QLatin1String("index") &&
             name.startsWith(QLatin1String("sqlite_autoindex_")) &&
             std::any_of(std::begin(schema), std::end(schema),
                         [&](const TTable& t) { return table == t.Name; })) ||
            (type == QLatin1String("table") && name.startsWith(QLatin1String("sqlite_stat"))))
            continue;
        reason = ours != std::end(schema) && type == QLatin1String("table")
                     ? QStringLiteral("its table \"%1\" has other columns").arg(name)
                     : QStringLiteral("it holds %1 \"%2\" that is not ours").arg(type, name);
        return TResult::NotOurs;
    }
    return tables.Failed() ? Failure(db, reason) : TResult::Done;
}

TTrafficHistory::TResult TTrafficHistory::CheckSchema(TSqliteConnection& db, QString& reason) {
    std::int64_t version = 0;
    std::set<QString> found;
    if (const TResult read = ReadSchema(db, version, found, reason); read != TResult::Done)
        return read;
    // The tables a file of this version must hold: those of its version
    // (a file written before versions were kept may hold any of the first
    // version's, since they were made one by one).
    const bool holdsItsTables =
        version == 0 || std::all_of(std::begin(schema), std::end(schema), [&](const TTable& t) {
            return t.Since > version || found.count(QLatin1String(t.Name)) > 0;
        });
    const bool complete = found.size() == std::size(schema);
    if (mode == TMode::ReadOnly) {
        // A reader takes an earlier version's file as it is, and needs the
        // first version's tables, which are all it reads.
        const bool readable =
            std::all_of(std::begin(schema), std::end(schema), [&](const TTable& t) {
                return t.Since > 1 || found.count(QLatin1String(t.Name)) > 0;
            });
        if (readable)
            return TResult::Done;
        reason = QStringLiteral("it lacks the history's tables");
        return TResult::Failed;
    }
    if (complete && version == SchemaVersion)
        return TResult::Done;
    if (!holdsItsTables) {
        reason = QStringLiteral("it lacks the history's tables");
        return TResult::NotOurs;
    }
    return Upgrade(db, version, found, reason);
}

TTrafficHistory::TResult TTrafficHistory::Upgrade(TSqliteConnection& db, std::int64_t version,
                                                  const std::set<QString>& found, QString& reason) {
    // A new file, or one an earlier version wrote (or began to: the tables
    // were made one by one): the missing tables and the version in one
    // transaction, so an earlier version's rows all stay. A new file gives
    // back the pages of purged rows at each commit (FULL rather than
    // INCREMENTAL, which frees pages only when asked to, a statement of
    // its own).
    if (found.empty() && version == 0 && !db.Exec("PRAGMA auto_vacuum = FULL"))
        return Failure(db, reason);
    if (!db.Exec("BEGIN"))
        return Failure(db, reason);
    bool ok = true;
    for (const TTable& table : schema)
        if (!found.count(QLatin1String(table.Name)))
            ok = ok && db.Exec(table.Sql);
    const QByteArray setVersion =
        QByteArrayLiteral("PRAGMA user_version = ") + QByteArray::number(SchemaVersion);
    ok = ok && db.Exec(setVersion.constData()) && db.Exec("COMMIT");
    if (ok)
        return TResult::Done;
    const TResult result = Failure(db, reason);
    db.Exec("ROLLBACK");
    return result;
}

void TTrafficHistory::Forget() {
    onDisk = false;
    interfaceIds.clear();
    programs.ForgetIds();
    stored.Valid = false;
    storedPrograms.Valid = false;
}

bool TTrafficHistory::MoveAside(TResult why, const QString& reason) {
    Forget();
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    // The write-ahead log belongs to the damaged file: it goes with it, and
    // its index is rebuilt by the next opener.
    const bool moved = QFile::rename(path, aside);
    if (moved) {
        MoveLog(aside);
        QFile::remove(path + QStringLiteral("-shm"));
    }
    const QString what = why == TResult::NotOurs
                             ? QStringLiteral("is not a traffic history of this meter")
                             : QStringLiteral("is damaged");
    Report(moved ? QStringLiteral("The traffic history \"%1\" %2 (%3). It was moved to "
                                  "\"%4\" and a new history was started.")
                       .arg(path, what, reason, aside)
                 : QStringLiteral("The traffic history \"%1\" %2 (%3) and cannot be "
                                  "moved aside.")
                       .arg(path, what, reason));
    return moved;
}

void TTrafficHistory::MoveLog(const QString& aside) const {
    const QString log = path + QStringLiteral("-wal");
    // The emptied log the meter keeps between writes holds nothing of the
    // file: it goes, rather than lie beside the moved file.
    if (QFileInfo(log).size() == 0)
        QFile::remove(log);
    else
        QFile::rename(log, aside + QStringLiteral("-wal"));
}

void TTrafficHistory::PurgeStep(TSqliteConnection& db) {
    stored.Valid = false;
    storedPrograms.Valid = false;
    const std::int64_t before = Now() - std::int64_t{KeptDays} * 24 * 3600;
    const int deleted = PurgeOldBuckets(db, "buckets", "interface", before, PurgeBatchRows);
    purgeMore =
        deleted >= PurgeBatchRows || programs.Purge(db, before, PurgeBatchRows) >= PurgeBatchRows;
    // The warnings of periods long gone: a handful of rows a month.
    TSqliteConnection::TStatement warnings(db, "DELETE FROM limit_warnings WHERE period_start < ?");
    warnings.Bind(1, before);
    warnings.Run();
    // A file made with auto_vacuum gives the batch's freed pages back to
    // the file system as the batch commits; in an older file they are
    // reused by new rows. Never a whole-file VACUUM: it rewrote the file at
    // every start and needed twice its size on disk meanwhile.
}

void TTrafficHistory::Add(const QString& interface, std::uint64_t down, std::uint64_t up) {
    AddAt(Now(), interface, down, up);
}

void TTrafficHistory::AddAt(std::int64_t utcSeconds, const QString& interface, std::uint64_t down,
                            std::uint64_t up) {
    if (down == 0 && up == 0)
        return;
    TBytes& bytes = pending[{HourOf(utcSeconds), interface}];
    bytes.Down = AddSaturated(bytes.Down, down);
    bytes.Up = AddSaturated(bytes.Up, up);
    if (OnAdded)
        OnAdded(interface, down, up);
}

std::int64_t TTrafficHistory::HourOf(std::int64_t utcSeconds) {
    // Every local clock hour lasts 3600 s (clocks change on whole hours), so
    // the zone is asked once an hour rather than at every tick.
    if (utcSeconds < currentHour || utcSeconds >= currentHour + 3600)
        currentHour = THourBucket::HourStart(utcSeconds, zone);
    return currentHour;
}

void TTrafficHistory::AddProgramsAt(std::int64_t utcSeconds, const TProgramTick& tick) {
    for (const TProgramUse& use : tick.Rows)
        if (use.DownBytes != 0 || use.UpBytes != 0)
            programs.Add(HourOf(utcSeconds), use);
}

TTrafficHistory::TBytes TTrafficHistory::Bytes(const QString& interface, std::int64_t startUtc,
                                               std::int64_t endUtc) const {
    TBytes sum;
    if (endUtc <= startUtc)
        return sum;
    for (const TStoredRow& row : StoredRows(interface, startUtc, endUtc)) {
        sum.Down = AddSaturated(sum.Down, row.Down);
        sum.Up = AddSaturated(sum.Up, row.Up);
    }
    for (const auto& [key, bytes] : pending)
        if (key.second == interface && key.first >= startUtc && key.first < endUtc) {
            sum.Down = AddSaturated(sum.Down, bytes.Down);
            sum.Up = AddSaturated(sum.Up, bytes.Up);
        }
    return sum;
}

TTrafficHistory::TWarningRecord
TTrafficHistory::RecordWarning(const QString& limit, std::int64_t periodStartUtc, int threshold) {
    if (mode != TMode::ReadWrite || path.isEmpty())
        return TWarningRecord::NotKept;
    if (openDeferred) {
        openDeferred = false;
        OpenNow(false);
    } else if (!onDisk && openFailed) {
        OpenNow(true);
    }
    if (!onDisk)
        return TWarningRecord::NotKept;
    TSqliteConnection db;
    QString reason;
    if (Reopen(db, BusyTimeoutMs, reason) != TResult::Done)
        return TWarningRecord::NotKept;
    TSqliteConnection::TStatement record(db, "INSERT OR IGNORE INTO limit_warnings (name, "
                                             "period_start, threshold) VALUES (?, ?, ?)");
    record.Bind(1, limit);
    record.Bind(2, periodStartUtc);
    record.Bind(3, std::int64_t{threshold});
    if (!record.Run())
        return TWarningRecord::NotKept;
    return db.Changes() > 0 ? TWarningRecord::New : TWarningRecord::Given;
}

std::int64_t TTrafficHistory::InterfaceId(TSqliteConnection& db, const QString& name) {
    if (const auto found = interfaceIds.find(name); found != interfaceIds.end())
        return found->second;
    TSqliteConnection::TStatement make(db, "INSERT OR IGNORE INTO interfaces (name) VALUES (?)");
    make.Bind(1, name);
    if (!make.Run())
        return -1;
    TSqliteConnection::TStatement select(db, "SELECT id FROM interfaces WHERE name = ?");
    select.Bind(1, name);
    if (!select.Next()) {
        if (!select.Failed())
            db.Fail(QStringLiteral("the interface's row is missing"));
        return -1;
    }
    const std::int64_t id = select.Int(0);
    interfaceIds.emplace(name, id);
    return id;
}

TTrafficHistory::TResult TTrafficHistory::WriteBuckets(TSqliteConnection& db, QString& reason) {
    // The ids hold for this connection only: the file may have been
    // replaced since the last write.
    interfaceIds.clear();
    programs.ForgetIds();
    if (!db.Exec("BEGIN"))
        return Failure(db, reason);
    bool ok = true;
    {
        TSqliteConnection::TStatement add(db, SaturatingUpsert("buckets", "interface"));
        for (const auto& [key, bytes] : pending) {
            const std::int64_t id = InterfaceId(db, key.second);
            add.Reset();
            add.Bind(1, key.first);
            add.Bind(2, id);
            add.Bind(3, StoredCount(bytes.Down));
            add.Bind(4, StoredCount(bytes.Up));
            if (id < 0 || !add.Run()) {
                ok = false;
                break;
            }
        }
    }
    if (ok && programs.Write(db) && db.Exec("COMMIT"))
        return TResult::Done;
    const TResult result = Failure(db, reason);
    db.Exec("ROLLBACK");
    return result;
}

void TTrafficHistory::Purge() {
    TSqliteConnection db;
    QString reason;
    if (Reopen(db, BusyTimeoutMs, reason) == TResult::Done)
        PurgeStep(db);
}

bool TTrafficHistory::Write(int lockWaitMs, bool afterRepair) {
    if (mode != TMode::ReadWrite || path.isEmpty())
        return true;
    // The first write of a deferred open opens, saying what fails as an
    // open at the start would.
    const bool nothingPending = pending.empty() && programs.Empty();
    if (openDeferred && !nothingPending) {
        openDeferred = false;
        const int usual = BusyTimeoutMs;
        BusyTimeoutMs = lockWaitMs;
        OpenNow(false);
        BusyTimeoutMs = usual;
    }
    // Locked, or otherwise unopenable, at the start: tried again, and what
    // was kept in memory meanwhile is written below once it opens.
    else if (!onDisk && openFailed && !nothingPending) {
        const int usual = BusyTimeoutMs;
        BusyTimeoutMs = lockWaitMs;
        OpenNow(true);
        BusyTimeoutMs = usual;
    }
    if (!onDisk)
        return !openFailed; // not opened yet, or failed again: kept in memory
    if (nothingPending) {
        if (purgeMore)
            Purge();
        return true;
    }
    QString failure;
    TResult result;
    {
        // Closed, and SQLite unloaded, before the file may be moved aside.
        TSqliteConnection db;
        result = Reopen(db, lockWaitMs, failure);
        if (result == TResult::Done)
            result = WriteBuckets(db, failure);
        if (result == TResult::Done) {
            pending.clear();
            programs.Written();
            if (purgeMore)
                PurgeStep(db);
        }
    }
    stored.Valid = false; // also after a rollback: read the file again
    storedPrograms.Valid = false;
    if (result == TResult::Done) {
        writeFailureSaid = false;
        return true;
    }
    // Damage the open did not read (a large file gets no full check there),
    // or a file that is no longer ours: moved aside like any such file, and
    // the buckets go to a new one.
    if (result != TResult::Failed && !afterRepair) {
        const bool moved = MoveAside(result, failure);
        openFailed = true;
        if (moved)
            return Write(lockWaitMs, true);
        return false;
    }
    if (!writeFailureSaid) {
        writeFailureSaid = true;
        Report(QStringLiteral("The traffic history \"%1\" cannot be written now: %2. The meter "
                              "keeps the new figures and tries again.")
                   .arg(path, failure));
    }
    return false;
}

QStringList TTrafficHistory::Interfaces() const {
    std::set<QString> names;
    for (const auto& entry : pending)
        names.insert(entry.first.second);
    if (onDisk || openDeferred) {
        const THistoryPeek peek(path, BusyTimeoutMs, SchemaVersion);
        for (const QString& name : peek.Interfaces().value_or(QStringList()))
            names.insert(name);
    }
    QStringList list;
    const QString all = AllName();
    if (names.erase(all) > 0)
        list << all;
    for (const QString& name : names)
        list << name;
    return list;
}

const std::vector<TTrafficHistory::TStoredRow>&
TTrafficHistory::StoredRows(const QString& interface, std::int64_t first, std::int64_t end) const {
    if (stored.Valid && stored.Interface == interface && stored.First == first && stored.End == end)
        return stored.Rows;
    stored.Valid = false;
    stored.Rows.clear();
    if (!onDisk && !openDeferred)
        return stored.Rows;
    const THistoryPeek peek(path, BusyTimeoutMs, SchemaVersion);
    const auto hours = peek.Hours(interface, first, end);
    // Before the first write, a file that cannot be read now counts as
    // holding nothing until that write, as one that cannot be opened at the
    // start does; after it, the rows are asked for again next time.
    if (!hours && !openDeferred)
        return stored.Rows;
    for (const THistoryPeek::THour& hour : hours.value_or(std::vector<THistoryPeek::THour>()))
        stored.Rows.push_back(TStoredRow{hour.Hour, hour.Down, hour.Up});
    // A reader of another program's file cannot know when it changes.
    stored.Valid = mode == TMode::ReadWrite;
    stored.Interface = interface;
    stored.First = first;
    stored.End = end;
    return stored.Rows;
}

QVector<THistoryTotal>
TTrafficHistory::Totals(const QString& interface, const std::vector<QDate>& periods,
                        const std::vector<THourBucket::TRange>& ranges) const {
    QVector<THistoryTotal> totals;
    for (const QDate& period : periods)
        totals.append(THistoryTotal{period, 0, 0});
    if (ranges.empty())
        return totals;
    // The ranges follow each other without gaps, oldest first.
    const auto add = [&](std::int64_t hour, std::uint64_t down, std::uint64_t up) {
        const auto after = std::upper_bound(
            ranges.begin(), ranges.end(), hour,
            [](std::int64_t h, const THourBucket::TRange& range) { return h < range.Start; });
        if (after == ranges.begin() || !(after - 1)->Contains(hour))
            return;
        THistoryTotal& total = totals[after - 1 - ranges.begin()];
        total.Down = AddSaturated(total.Down, down);
        total.Up = AddSaturated(total.Up, up);
    };
    const std::int64_t first = ranges.front().Start;
    const std::int64_t end = ranges.back().End;
    for (const TStoredRow& row : StoredRows(interface, first, end))
        add(row.Hour, row.Down, row.Up);
    for (const auto& [key, bytes] : pending)
        if (key.second == interface && key.first >= first && key.first < end)
            add(key.first, bytes.Down, bytes.Up);
    return totals;
}

void TTrafficHistory::LastDays(int days, std::vector<QDate>& periods,
                               std::vector<THourBucket::TRange>& ranges) const {
    const std::int64_t now = Now();
    if (!todaySpan.Contains(now)) {
        todayDate = THourBucket::LocalDay(now, zone);
        todaySpan = THourBucket::DayRange(todayDate, zone);
    }
    for (int i = std::max(days, 0) - 1; i >= 0; --i) {
        periods.push_back(todayDate.addDays(-i));
        ranges.push_back(i == 0 ? todaySpan : THourBucket::DayRange(periods.back(), zone));
    }
}

QVector<THistoryTotal> TTrafficHistory::DailyTotals(const QString& interface, int days) const {
    std::vector<QDate> periods;
    std::vector<THourBucket::TRange> ranges;
    LastDays(days, periods, ranges);
    return Totals(interface, periods, ranges);
}

const std::vector<TProgramBuckets::THour>&
TTrafficHistory::StoredProgramHours(std::int64_t first, std::int64_t end) const {
    if (storedPrograms.Valid && storedPrograms.First == first && storedPrograms.End == end)
        return storedPrograms.Hours;
    storedPrograms.Valid = false;
    storedPrograms.Hours.clear();
    bool read = false;
    if (onDisk || openDeferred) {
        // As StoredRows reads. A file of an earlier version, opened by a
        // reader, has no program tables: it reads as holding no programs.
        const THistoryPeek peek(path, BusyTimeoutMs, SchemaVersion);
        auto hours = peek.ProgramHours(first, end);
        if (hours)
            storedPrograms.Hours = std::move(*hours);
        read = (hours || openDeferred) && mode == TMode::ReadWrite;
    }
    storedPrograms.Valid = read;
    storedPrograms.First = first;
    storedPrograms.End = end;
    return storedPrograms.Hours;
}

QVector<TProgramTotal> TTrafficHistory::ProgramDailyTotals(int days) const {
    std::vector<QDate> periods;
    std::vector<THourBucket::TRange> ranges;
    LastDays(days, periods, ranges);
    QVector<TProgramTotal> totals;
    if (ranges.empty())
        return totals;
    // (day, key) -> the day's total; the newest name wins (the file's,
    // then what is in memory).
    std::map<std::pair<std::size_t, QString>, TProgramTotal> byDay;
    const auto add = [&](const TProgramBuckets::THour& hour) {
        const auto after = std::upper_bound(
            ranges.begin(), ranges.end(), hour.Hour,
            [](std::int64_t h, const THourBucket::TRange& range) { return h < range.Start; });
        if (after == ranges.begin() || !(after - 1)->Contains(hour.Hour))
            return;
        const std::size_t day = static_cast<std::size_t>(after - 1 - ranges.begin());
        TProgramTotal& total = byDay[{day, hour.Key}];
        total.Day = periods[day];
        total.Key = hour.Key;
        total.Name = hour.Name;
        total.Icon = hour.Icon;
        total.Kind = hour.Kind;
        total.Down = AddSaturated(total.Down, hour.Down);
        total.Up = AddSaturated(total.Up, hour.Up);
    };
    const std::int64_t first = ranges.front().Start;
    const std::int64_t end = ranges.back().End;
    for (const TProgramBuckets::THour& hour : StoredProgramHours(first, end))
        add(hour);
    programs.ForEachPending(first, end, add);
    for (auto& entry : byDay)
        totals.append(std::move(entry.second));
    std::stable_sort(totals.begin(), totals.end(),
                     [](const TProgramTotal& a, const TProgramTotal& b) {
                         if (a.Day != b.Day)
                             return a.Day < b.Day;
                         const std::uint64_t sumA = AddSaturated(a.Down, a.Up);
                         const std::uint64_t sumB = AddSaturated(b.Down, b.Up);
                         if (sumA != sumB)
                             return sumA > sumB;
                         return a.Name < b.Name;
                     });
    return totals;
}

QVector<THistoryTotal> TTrafficHistory::MonthlyTotals(const QString& interface, int months) const {
    std::vector<QDate> periods;
    std::vector<THourBucket::TRange> ranges;
    const QDate today = THourBucket::LocalDay(Now(), zone);
    const QDate thisMonth(today.year(), today.month(), 1);
    for (int i = std::max(months, 0) - 1; i >= 0; --i) {
        periods.push_back(thisMonth.addMonths(-i));
        ranges.push_back(THourBucket::MonthRange(periods.back(), zone));
    }
    return Totals(interface, periods, ranges);
}

} // namespace kz
