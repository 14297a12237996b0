#include "TrafficHistory.h"

#include <algorithm>
#include <atomic>
#include <set>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include "CountColumns.h"
#include "FileKind.h"
#include "FreeMemory.h"
#include "HistoryPeek.h"

#include <sys/stat.h>

namespace kz {

namespace {

// SQLite's result codes (the low byte of an extended code) that mean the
// file is not a database or is damaged, as against busy, read-only or
// missing.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

bool IsDamage(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
    return ok && (code == SqliteCorrupt || code == SqliteNotADatabase);
}

QString Describe(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

QString NextConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("kz-history-%1").arg(next++);
}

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

// The database and the files SQLite keeps beside it must be regular files
// or missing: a link is never followed (it could lead anywhere), and a pipe
// would block the open. Returns the reason when one is not.
QString NotRegular(const QString& path) {
    for (const QString& name :
         {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return QStringLiteral("\"%1\" is %2, not a regular file, and is left alone")
                .arg(name, platform::FileKindText(st.st_mode));
    }
    return {};
}

bool IsFile(const QString& name) {
    struct stat st {};
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

TTrafficHistory::TTrafficHistory(QString databasePath, TMode mode, QTimeZone zone)
    : path(std::move(databasePath)), mode(mode), zone(std::move(zone)),
      connection(NextConnectionName()) {}

TTrafficHistory::~TTrafficHistory() {
    Close();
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
    TOpenResult result = TryOpen(reason);
    if ((result == TOpenResult::Damaged || result == TOpenResult::NotOurs) &&
        mode == TMode::ReadWrite) {
        MoveAside(result, reason);
        result = TryOpen(reason);
    }
    if (result == TOpenResult::Opened) {
        onDisk = true;
        openFailed = false;
        if (mode == TMode::ReadWrite)
            PurgeStep();
        return true;
    }
    Close();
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

TTrafficHistory::TOpenResult TTrafficHistory::TryOpen(QString& reason) {
    Close();
    if (reason = NotRegular(path); !reason.isEmpty())
        return TOpenResult::Failed;
    const bool exists = IsFile(path);
    if (mode == TMode::ReadOnly && !exists) {
        reason = QStringLiteral("no such file");
        return TOpenResult::Failed;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    if (!db.isValid()) {
        reason = QStringLiteral("the SQLite driver of Qt is not installed");
        return TOpenResult::Failed;
    }
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (mode == TMode::ReadOnly) {
        // A reader creates nothing: while the meter runs its write-ahead log
        // and index exist and are read with it (the minutes it has not yet
        // copied into the file are in the log). Without them the file holds
        // everything, and is opened as immutable, so that SQLite makes no
        // log or index beside it. (A log left by a meter that crashed,
        // without its index, is left for the meter to replay.)
        const bool logInUse =
            IsFile(path + QStringLiteral("-wal")) && IsFile(path + QStringLiteral("-shm"));
        QUrl url = QUrl::fromLocalFile(path);
        url.setQuery(logInUse ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
        db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    } else {
        db.setDatabaseName(path);
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        reason = Describe(db.lastError());
        return IsDamage(db.lastError()) ? TOpenResult::Damaged : TOpenResult::Failed;
    }
    QSqlQuery query(db);
    const auto run = [&](const QString& statement) {
        if (query.exec(statement))
            return TOpenResult::Opened;
        reason = Describe(query.lastError());
        return IsDamage(query.lastError()) ? TOpenResult::Damaged : TOpenResult::Failed;
    };
    // SQLite reads nothing until the first statement: a file that is no
    // database shows here. The full check reads every page, so a large file
    // gets only the header and the schema read below.
    if (QFileInfo(path).size() <= FullCheckUpToBytes) {
        if (const auto result = run(QStringLiteral("PRAGMA quick_check"));
            result != TOpenResult::Opened)
            return result;
        if (!query.next() || query.value(0).toString() != QLatin1String("ok")) {
            reason = QStringLiteral("its integrity check failed");
            return TOpenResult::Damaged;
        }
    }
    const TOpenResult schemaResult = CheckSchema(reason);
    if (mode == TMode::ReadOnly || schemaResult != TOpenResult::Opened)
        return schemaResult;
    // A reader (the stat tool, a second window) never waits for the writer.
    if (const auto result = run(QStringLiteral("PRAGMA journal_mode = WAL"));
        result != TOpenResult::Opened)
        return result;
    if (!query.next() ||
        query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        reason = QStringLiteral("it cannot be switched to write-ahead logging");
        return TOpenResult::Failed;
    }
    return TOpenResult::Opened;
}

TTrafficHistory::TOpenResult TTrafficHistory::CheckSchema(QString& reason) {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery query(db);
    const auto failed = [&] {
        reason = Describe(query.lastError());
        return IsDamage(query.lastError()) ? TOpenResult::Damaged : TOpenResult::Failed;
    };
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed();
    const int version = query.value(0).toInt();
    if (version < 0 || version > SchemaVersion) {
        reason = QStringLiteral("its schema version is %1, not %2").arg(version).arg(SchemaVersion);
        return TOpenResult::NotOurs;
    }
    if (!query.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master")))
        return failed();
    std::set<QString> found;
    while (query.next()) {
        const QString type = query.value(0).toString();
        const QString name = query.value(1).toString();
        const QString table = query.value(2).toString();
        const TTable* ours = std::find_if(std::begin(schema), std::end(schema),
                                          [&](const TTable& t) { return name == t.Name; });
        if (type == QLatin1String("table") && ours != std::end(schema) &&
            query.value(3).toString() == QLatin1String(ours->Sql)) {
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
        return TOpenResult::NotOurs;
    }
    query.finish();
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
            return TOpenResult::Opened;
        reason = QStringLiteral("it lacks the history's tables");
        return TOpenResult::Failed;
    }
    if (complete && version == SchemaVersion)
        return TOpenResult::Opened;
    if (!holdsItsTables) {
        reason = QStringLiteral("it lacks the history's tables");
        return TOpenResult::NotOurs;
    }
    // A new file, or one an earlier version wrote (or began to: the tables
    // were made one by one): the missing tables and the version in one
    // transaction, so an earlier version's rows all stay. A new file gives back the pages of purged
    // rows at each commit (FULL rather than INCREMENTAL: Qt steps a statement once, and an
    // incremental vacuum frees one page per step).
    if (found.empty() && version == 0 && !query.exec(QStringLiteral("PRAGMA auto_vacuum = FULL")))
        return failed();
    if (!db.transaction()) {
        reason = Describe(db.lastError());
        return TOpenResult::Failed;
    }
    bool ok = true;
    for (const TTable& table : schema)
        if (!found.count(QLatin1String(table.Name)))
            ok = ok && query.exec(QString::fromLatin1(table.Sql));
    ok = ok && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    if (ok && db.commit())
        return TOpenResult::Opened;
    reason = ok ? Describe(db.lastError()) : Describe(query.lastError());
    const bool damage = IsDamage(query.lastError());
    db.rollback();
    return damage ? TOpenResult::Damaged : TOpenResult::Failed;
}

void TTrafficHistory::Close() {
    onDisk = false;
    interfaceIds.clear();
    programs.ForgetIds();
    stored.Valid = false;
    storedPrograms.Valid = false;
    if (!QSqlDatabase::contains(connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

bool TTrafficHistory::MoveAside(TOpenResult why, const QString& reason) {
    Close();
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    // The write-ahead log belongs to the damaged file: it goes with it, and
    // its index is rebuilt by the next opener.
    const bool moved = QFile::rename(path, aside);
    if (moved) {
        QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
    const QString what = why == TOpenResult::NotOurs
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

void TTrafficHistory::PurgeStep() {
    stored.Valid = false;
    storedPrograms.Valid = false;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery query(db);
    // The key starts with the hour: the oldest rows are found through it
    // without reading the rest, and a batch costs the same however large
    // the file is.
    query.prepare(QStringLiteral("DELETE FROM buckets WHERE (hour, interface) IN"
                                 " (SELECT hour, interface FROM buckets WHERE hour < ?"
                                 " ORDER BY hour LIMIT %1)")
                      .arg(PurgeBatchRows));
    const std::int64_t before = Now() - std::int64_t{KeptDays} * 24 * 3600;
    query.addBindValue(static_cast<qint64>(before));
    // A failure (another program holding the file) leaves old buckets for
    // the next step; they do no harm.
    const int deleted = query.exec() ? query.numRowsAffected() : 0;
    query.finish();
    purgeMore =
        deleted >= PurgeBatchRows || programs.Purge(db, before, PurgeBatchRows) >= PurgeBatchRows;
    // The warnings of periods long gone: a handful of rows a month.
    query.prepare(QStringLiteral("DELETE FROM limit_warnings WHERE period_start < ?"));
    query.addBindValue(static_cast<qint64>(before));
    query.exec();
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
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO limit_warnings (name, period_start, "
                                 "threshold) VALUES (?, ?, ?)"));
    query.addBindValue(limit);
    query.addBindValue(static_cast<qint64>(periodStartUtc));
    query.addBindValue(threshold);
    if (!query.exec())
        return TWarningRecord::NotKept;
    return query.numRowsAffected() > 0 ? TWarningRecord::New : TWarningRecord::Given;
}

std::int64_t TTrafficHistory::InterfaceId(const QString& name, QSqlError& failure) {
    if (const auto found = interfaceIds.find(name); found != interfaceIds.end())
        return found->second;
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO interfaces (name) VALUES (?)"));
    query.addBindValue(name);
    if (!query.exec()) {
        failure = query.lastError();
        return -1;
    }
    query.prepare(QStringLiteral("SELECT id FROM interfaces WHERE name = ?"));
    query.addBindValue(name);
    if (!query.exec() || !query.next()) {
        failure = query.lastError().isValid()
                      ? query.lastError()
                      : QSqlError(QString(), QStringLiteral("the interface's row is missing"));
        return -1;
    }
    const std::int64_t id = query.value(0).toLongLong();
    interfaceIds.emplace(name, id);
    return id;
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
            PurgeStep();
        return true;
    }
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery wait(db);
    wait.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(lockWaitMs));
    QSqlError error;
    if (!db.transaction()) {
        error = db.lastError();
    } else {
        QSqlQuery query(db);
        query.prepare(SaturatingUpsert("buckets", "interface"));
        for (const auto& [key, bytes] : pending) {
            const std::int64_t id = InterfaceId(key.second, error);
            query.bindValue(0, static_cast<qint64>(key.first));
            query.bindValue(1, static_cast<qint64>(id));
            query.bindValue(2, StoredCount(bytes.Down));
            query.bindValue(3, StoredCount(bytes.Up));
            if (id < 0)
                break;
            if (!query.exec()) {
                error = query.lastError();
                break;
            }
        }
        if (!error.isValid())
            programs.Write(db, error);
        if (!error.isValid() && !db.commit())
            error = db.lastError();
        if (error.isValid()) {
            db.rollback();
            // Ids taken inside the rolled-back transaction may be gone.
            interfaceIds.clear();
            programs.ForgetIds();
        }
    }
    stored.Valid = false; // also after a rollback: read the file again
    storedPrograms.Valid = false;
    wait.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(BusyTimeoutMs));
    // The write's page cache and the heap it grew go back until the next
    // minute: between writes the meter holds only what it holds for showing.
    wait.exec(QStringLiteral("PRAGMA shrink_memory"));
    platform::ReturnFreeMemory();
    if (!error.isValid()) {
        pending.clear();
        programs.Written();
        writeFailureSaid = false;
        if (purgeMore)
            PurgeStep();
        return true;
    }
    const QString failure = Describe(error);
    // Damage the open did not read (a large file gets no full check there):
    // moved aside like any damaged file, and the buckets go to a new one.
    if (IsDamage(error) && !afterRepair) {
        const bool moved = MoveAside(TOpenResult::Damaged, failure);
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
    if (onDisk) {
        QSqlQuery query(QSqlDatabase::database(connection, false));
        if (query.exec(QStringLiteral("SELECT name FROM interfaces")))
            while (query.next())
                names.insert(query.value(0).toString());
    } else if (openDeferred) {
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
    if (!onDisk && openDeferred) {
        // Before the first write: a file that cannot be read now counts as
        // holding nothing until that write, as one that cannot be opened
        // at the start does.
        const THistoryPeek peek(path, BusyTimeoutMs, SchemaVersion);
        for (const THistoryPeek::THour& hour :
             peek.Hours(interface, first, end).value_or(std::vector<THistoryPeek::THour>()))
            stored.Rows.push_back(TStoredRow{hour.Hour, hour.Down, hour.Up});
        stored.Valid = true;
        stored.Interface = interface;
        stored.First = first;
        stored.End = end;
        return stored.Rows;
    }
    if (!onDisk)
        return stored.Rows;
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT b.hour, b.down, b.up FROM buckets b"
                                 " JOIN interfaces i ON i.id = b.interface"
                                 " WHERE i.name = ? AND b.hour >= ? AND b.hour < ?"));
    query.addBindValue(interface);
    query.addBindValue(static_cast<qint64>(first));
    query.addBindValue(static_cast<qint64>(end));
    if (!query.exec())
        return stored.Rows; // not kept: asked again next time
    while (query.next())
        stored.Rows.push_back(TStoredRow{query.value(0).toLongLong(), LoadedCount(query.value(1)),
                                         LoadedCount(query.value(2))});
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
    if (!onDisk && openDeferred) {
        // Before the first write, as StoredRows reads it.
        const THistoryPeek peek(path, BusyTimeoutMs, SchemaVersion);
        if (auto hours = peek.ProgramHours(first, end))
            storedPrograms.Hours = std::move(*hours);
        read = true;
    } else if (onDisk) {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        // A file of an earlier version, opened by a reader, has no program
        // tables: it reads as holding no programs.
        read =
            TProgramBuckets::Load(db, first, end, storedPrograms.Hours) && mode == TMode::ReadWrite;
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
