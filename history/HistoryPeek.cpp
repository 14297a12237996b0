/*
 * Reads the history through a connection that is opened only in read-only mode. The constructor
 * decides once whether the file may be read: it must be a regular file whose user_version lies in
 * 0..schemaVersion. Every query then goes through Query, so a peek that did not open yields
 * nullopt rather than an empty list. Stored counts pass through LoadedCount, so negative cells
 * read as 0.
 */
#include "HistoryPeek.h"

#include "CountColumns.h"
#include "HistoryFile.h"

namespace kz {

THistoryPeek::THistoryPeek(const QString& path, int busyTimeoutMs, int schemaVersion) {
    // A link is never followed and a pipe would block the open; a missing
    // file is not made.
    if (!THistoryFile::IsFile(path) || !THistoryFile::NotRegular(path).isEmpty())
        return;
    if (!db.Open(THistoryFile::ReaderName(path), TSqliteConnection::TAccess::ReadOnly,
                 busyTimeoutMs))
        return;
    // A file of a later schema version is not read; an earlier one holds
    // the tables read here.
    TSqliteConnection::TStatement version(db, "PRAGMA user_version");
    // A missing row or a negative version leaves open false; version 3 with schemaVersion 2 is
    // refused.
    open = version.Next() && version.Int(0) >= 0 && version.Int(0) <= schemaVersion;
}

bool THistoryPeek::Query(
    TSqliteConnection::TStatement& statement,
    const std::function<void(const TSqliteConnection::TStatement&)>& row) const {
    if (!open || !statement.IsValid())
        return false;
    // Next is false both at the end and on an error; Failed tells the two apart, so rows cut short
    // by a lock are dropped by the callers.
    while (statement.Next())
        row(statement);
    return !statement.Failed();
}

std::optional<std::vector<THistoryPeek::THour>>
THistoryPeek::Hours(const QString& interface, std::int64_t first, std::int64_t end) const {
    std::vector<THour> hours;
    // The filter is on the name, so an interface that is not in the file gives an empty vector,
    // not nullopt.
    TSqliteConnection::TStatement statement(db, "SELECT b.hour, b.down, b.up FROM buckets b"
                                                " JOIN interfaces i ON i.id = b.interface"
                                                " WHERE i.name = ? AND b.hour >= ? AND b.hour < ?");
    statement.Bind(1, interface);
    statement.Bind(2, first);
    statement.Bind(3, end);
    const bool read = Query(statement, [&](const TSqliteConnection::TStatement& row) {
        hours.push_back(THour{row.Int(0), LoadedCount(row.Int(1)), LoadedCount(row.Int(2))});
    });
    return read ? std::optional(std::move(hours)) : std::nullopt;
}

std::optional<std::vector<TProgramBuckets::THour>>
THistoryPeek::ProgramHours(std::int64_t first, std::int64_t end) const {
    std::vector<TProgramBuckets::THour> hours;
    // Name, icon and kind come from programs, so each bucket carries the program's current ones,
    // not those it had in its hour.
    TSqliteConnection::TStatement statement(
        db, "SELECT b.hour, p.key, p.name, p.icon, p.kind, b.down, b.up"
            " FROM program_buckets b JOIN programs p ON p.id = b.program"
            " WHERE b.hour >= ? AND b.hour < ?");
    statement.Bind(1, first);
    statement.Bind(2, end);
    const bool read = Query(statement, [&](const TSqliteConnection::TStatement& row) {
        hours.push_back(TProgramBuckets::THour{row.Int(0), row.Text(1), row.Text(2), row.Text(3),
                                               TProgramBuckets::KindOf(row.Text(4)),
                                               LoadedCount(row.Int(5)), LoadedCount(row.Int(6))});
    });
    return read ? std::optional(std::move(hours)) : std::nullopt;
}

std::optional<QStringList> THistoryPeek::Interfaces() const {
    QStringList names;
    TSqliteConnection::TStatement statement(db, "SELECT name FROM interfaces");
    const bool read =
        Query(statement, [&](const TSqliteConnection::TStatement& row) { names << row.Text(0); });
    return read ? std::optional(std::move(names)) : std::nullopt;
}

} // namespace kz
