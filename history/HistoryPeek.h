#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QLibrary>
#include <QString>
#include <QStringList>

#include "ProgramBuckets.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kz {

// A read of the history file that needs neither Qt's SQL module nor its
// SQLite driver: SQLite's own library is loaded for the read and unloaded
// when this object goes. The meter reads through it in its first minute,
// before its first write opens the database for good, so that a meter that
// has not yet written carries no SQL code.
//
// It opens only a regular file, read-only, and creates nothing beside it
// (the same rules as a reader of the history); a file that is locked,
// damaged or of a later schema version reads as nothing.
class THistoryPeek {
public:
    struct THour {
        std::int64_t Hour;
        std::uint64_t Down;
        std::uint64_t Up;
    };

    THistoryPeek(const QString& path, int busyTimeoutMs, int schemaVersion);
    ~THistoryPeek();
    THistoryPeek(const THistoryPeek&) = delete;
    THistoryPeek& operator=(const THistoryPeek&) = delete;

    // Whether the file could be opened; false also when there is none.
    bool IsOpen() const { return db != nullptr; }
    // The bytes of the interface's hours in [first, end); nullopt when the
    // file cannot be read now.
    std::optional<std::vector<THour>> Hours(const QString& interface, std::int64_t first,
                                            std::int64_t end) const;
    // The programs' buckets with hours in [first, end); nullopt when they
    // cannot be read (a file of an earlier version has none).
    std::optional<std::vector<TProgramBuckets::THour>> ProgramHours(std::int64_t first,
                                                                    std::int64_t end) const;
    // Every interface name in the file; nullopt when it cannot be read.
    std::optional<QStringList> Interfaces() const;

private:
    struct TApi;
    // Runs the statement, bind setting its parameters, and hands each row
    // to row; false when the file cannot be read now.
    bool Query(const char* sql, const std::function<void(sqlite3_stmt*)>& bind,
               const std::function<void(sqlite3_stmt*)>& row) const;
    QString Text(sqlite3_stmt* statement, int column) const;
    // A count column: a negative value (a damaged row) reads as 0.
    std::uint64_t Count(sqlite3_stmt* statement, int column) const;
    QLibrary library;
    TApi* api = nullptr;
    sqlite3* db = nullptr;
};

} // namespace kz
