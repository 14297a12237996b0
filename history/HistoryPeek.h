#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "ProgramBuckets.h"
#include "SqliteConnection.h"

namespace kz {

// A read of the history file: SQLite's library is loaded for the read and
// unloaded when this object goes, so that the meter carries no SQL code
// between its reads and writes. The meter reads its stored rows through it,
// and so does a reader of the history beside the meter.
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

    // Whether the file could be opened; false also when there is none.
    bool IsOpen() const { return open; }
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
    // The statement's rows, each handed to row; false when the file cannot
    // be read now.
    bool Query(TSqliteConnection::TStatement& statement,
               const std::function<void(const TSqliteConnection::TStatement&)>& row) const;
    mutable TSqliteConnection db;
    bool open = false;
};

} // namespace kz
