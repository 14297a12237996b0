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
#include <QVariant>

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

const char* const schema[] = {
    // Interface names once, their rows by number: the bucket rows stay small.
    "CREATE TABLE IF NOT EXISTS interfaces ("
    " id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    // One row per local clock hour (its start in UTC seconds) and interface.
    "CREATE TABLE IF NOT EXISTS buckets ("
    " hour INTEGER NOT NULL, interface INTEGER NOT NULL,"
    " down INTEGER NOT NULL, up INTEGER NOT NULL,"
    " PRIMARY KEY (hour, interface)) WITHOUT ROWID",
};

// Adds to a row that exists; a sum beyond what SQLite's integers hold stays
// at their largest value (an addition past it would turn into a float).
const char* const upsert = "INSERT INTO buckets (hour, interface, down, up) VALUES (?, ?, ?, ?)"
                           " ON CONFLICT (hour, interface) DO UPDATE SET"
                           " down = CASE WHEN down > 9223372036854775807 - excluded.down"
                           "   THEN 9223372036854775807 ELSE down + excluded.down END,"
                           " up = CASE WHEN up > 9223372036854775807 - excluded.up"
                           "   THEN 9223372036854775807 ELSE up + excluded.up END";

qint64 Stored(std::uint64_t count) {
    return static_cast<qint64>(std::min(count, TTrafficHistory::MaxCount));
}

std::uint64_t Loaded(const QVariant& value) {
    const qint64 count = value.toLongLong();
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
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
    if (path.isEmpty())
        return false;
    QString reason;
    TOpenResult result = TryOpen(reason);
    if (result == TOpenResult::Damaged && mode == TMode::ReadWrite) {
        MoveAside(reason);
        result = TryOpen(reason);
    }
    if (result == TOpenResult::Opened) {
        onDisk = true;
        if (mode == TMode::ReadWrite)
            Purge();
        return true;
    }
    Close();
    if (mode == TMode::ReadWrite)
        Report(QStringLiteral("The traffic history cannot be kept in \"%1\": %2. The meter "
                              "keeps metering; this run's history is kept in memory only.")
                   .arg(path, reason));
    else
        problem = QStringLiteral("cannot read the traffic history \"%1\": %2").arg(path, reason);
    return false;
}

TTrafficHistory::TOpenResult TTrafficHistory::TryOpen(QString& reason) {
    Close();
    if (mode == TMode::ReadOnly && !QFileInfo::exists(path)) {
        reason = QStringLiteral("no such file");
        return TOpenResult::Failed;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    if (!db.isValid()) {
        reason = QStringLiteral("the SQLite driver of Qt is not installed");
        return TOpenResult::Failed;
    }
    db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (mode == TMode::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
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
    // database shows here.
    if (const auto result = run(QStringLiteral("PRAGMA quick_check"));
        result != TOpenResult::Opened)
        return result;
    if (!query.next() || query.value(0).toString() != QLatin1String("ok")) {
        reason = QStringLiteral("its integrity check failed");
        return TOpenResult::Damaged;
    }
    if (mode == TMode::ReadOnly)
        return TOpenResult::Opened;
    // A reader (the stat tool, a second window) never waits for the writer.
    if (const auto result = run(QStringLiteral("PRAGMA journal_mode = WAL"));
        result != TOpenResult::Opened)
        return result;
    if (!query.next() ||
        query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        reason = QStringLiteral("it cannot be switched to write-ahead logging");
        return TOpenResult::Failed;
    }
    for (const char* statement : schema)
        if (const auto result = run(QString::fromLatin1(statement)); result != TOpenResult::Opened)
            return result;
    return TOpenResult::Opened;
}

void TTrafficHistory::Close() {
    onDisk = false;
    interfaceIds.clear();
    stored.Valid = false;
    if (!QSqlDatabase::contains(connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

void TTrafficHistory::MoveAside(const QString& reason) {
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
    Report(moved ? QStringLiteral("The traffic history \"%1\" was damaged (%2). It was moved to "
                                  "\"%3\" and a new history was started.")
                       .arg(path, reason, aside)
                 : QStringLiteral("The traffic history \"%1\" is damaged (%2) and cannot be "
                                  "moved aside.")
                       .arg(path, reason));
}

void TTrafficHistory::Purge() {
    stored.Valid = false;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM buckets WHERE hour < ?"));
    query.addBindValue(static_cast<qint64>(Now() - std::int64_t{KeptDays} * 24 * 3600));
    // A failure (another program holding the file) leaves old buckets for
    // the next start; they do no harm.
    const bool purged = query.exec() && query.numRowsAffected() > 0;
    query.finish();
    // Rows arrive in key order, and the pages they fill split half empty:
    // a grown file has an eighth of it unused, and after a purge freed pages
    // too. Rewriting it packs the pages; for the largest files (a year of
    // eight interfaces, about 2 MB) that takes some tens of milliseconds,
    // once per start. Skipped (without harm) while a reader holds the file.
    if (purged || QFileInfo(path).size() > CompactAboveBytes)
        query.exec(QStringLiteral("VACUUM"));
}

void TTrafficHistory::Add(const QString& interface, std::uint64_t down, std::uint64_t up) {
    AddAt(Now(), interface, down, up);
}

void TTrafficHistory::AddAt(std::int64_t utcSeconds, const QString& interface, std::uint64_t down,
                            std::uint64_t up) {
    if (down == 0 && up == 0)
        return;
    // Every local clock hour lasts 3600 s (clocks change on whole hours), so
    // the zone is asked once an hour rather than at every tick.
    if (utcSeconds < currentHour || utcSeconds >= currentHour + 3600)
        currentHour = THourBucket::HourStart(utcSeconds, zone);
    TBytes& bytes = pending[{currentHour, interface}];
    bytes.Down = AddSaturated(bytes.Down, down);
    bytes.Up = AddSaturated(bytes.Up, up);
}

std::int64_t TTrafficHistory::InterfaceId(const QString& name) {
    if (const auto found = interfaceIds.find(name); found != interfaceIds.end())
        return found->second;
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO interfaces (name) VALUES (?)"));
    query.addBindValue(name);
    if (!query.exec())
        return -1;
    query.prepare(QStringLiteral("SELECT id FROM interfaces WHERE name = ?"));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return -1;
    const std::int64_t id = query.value(0).toLongLong();
    interfaceIds.emplace(name, id);
    return id;
}

bool TTrafficHistory::Flush() {
    if (!onDisk || mode != TMode::ReadWrite || pending.empty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QString failure;
    if (!db.transaction()) {
        failure = Describe(db.lastError());
    } else {
        QSqlQuery query(db);
        query.prepare(QString::fromLatin1(upsert));
        for (const auto& [key, bytes] : pending) {
            const std::int64_t id = InterfaceId(key.second);
            query.bindValue(0, static_cast<qint64>(key.first));
            query.bindValue(1, static_cast<qint64>(id));
            query.bindValue(2, Stored(bytes.Down));
            query.bindValue(3, Stored(bytes.Up));
            if (id < 0 || !query.exec()) {
                failure = id < 0 ? Describe(db.lastError()) : Describe(query.lastError());
                break;
            }
        }
        if (failure.isEmpty() && !db.commit())
            failure = Describe(db.lastError());
        if (!failure.isEmpty()) {
            db.rollback();
            // Ids taken inside the rolled-back transaction may be gone.
            interfaceIds.clear();
        }
    }
    stored.Valid = false; // also after a rollback: read the file again
    if (failure.isEmpty()) {
        pending.clear();
        writeFailureSaid = false;
        return true;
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
        stored.Rows.push_back(TStoredRow{query.value(0).toLongLong(), Loaded(query.value(1)),
                                         Loaded(query.value(2))});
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

QVector<THistoryTotal> TTrafficHistory::DailyTotals(const QString& interface, int days) const {
    std::vector<QDate> periods;
    std::vector<THourBucket::TRange> ranges;
    const std::int64_t now = Now();
    if (!todaySpan.Contains(now)) {
        todayDate = THourBucket::LocalDay(now, zone);
        todaySpan = THourBucket::DayRange(todayDate, zone);
    }
    for (int i = std::max(days, 0) - 1; i >= 0; --i) {
        periods.push_back(todayDate.addDays(-i));
        ranges.push_back(i == 0 ? todaySpan : THourBucket::DayRange(periods.back(), zone));
    }
    return Totals(interface, periods, ranges);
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
