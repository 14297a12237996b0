#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

#include "ProgramUse.h"
#include "SqliteConnection.h"

namespace kz {

// The per-program half of the traffic history's buckets: the bytes per local
// clock hour and program held in memory until the next write, and the SQL
// that writes, purges and reads them (inside the history's own transaction
// and connection).
//
// Memory is bounded per hour: at most MaxProgramsPerHour programs of their
// own; the bytes of further programs in the same hour go to one "Other
// programs" bucket, so that a day of thousands of short-lived programs
// keeps at most (MaxProgramsPerHour + 3) buckets an hour (with the fold,
// "Other users" and "Unattributed"), and no byte is lost.
class TProgramBuckets {
public:
    static constexpr int MaxProgramsPerHour = 100;
    static QString FoldKey() { return QStringLiteral("other-programs"); }
    static QString FoldName() { return QStringLiteral("Other programs"); }

    // One program's bytes in one hour, as stored.
    struct THour {
        std::int64_t Hour = 0;
        QString Key;
        QString Name;
        QString Icon;
        TProgramKind Kind = TProgramKind::Process;
        std::uint64_t Down = 0;
        std::uint64_t Up = 0;
    };

    // Adds one row of a tick to the bucket of the hour starting at hour.
    void Add(std::int64_t hour, const TProgramUse& use);
    bool Empty() const { return pending.empty(); }
    std::size_t Size() const { return pending.size(); }
    // Each bucket held in memory whose hour is in [first, end).
    void ForEachPending(std::int64_t first, std::int64_t end,
                        const std::function<void(const THour&)>& each) const;

    // Adds the buckets to the file inside the caller's transaction; false
    // when a statement fails, with the failure on the connection (the
    // caller rolls back).
    bool Write(TSqliteConnection& db);
    // After the transaction committed: the buckets are in the file.
    void Written();
    // The program ids read from the file hold for one connection: another
    // write may find another file, or a rolled-back one.
    void ForgetIds() { ids.clear(); }
    // Deletes at most batch bucket rows older than before, and then the
    // programs left without any bucket. Returns the bucket rows deleted.
    int Purge(TSqliteConnection& db, std::int64_t before, int batch);

    // The text a kind is stored as, and back (an unknown text reads as a
    // process).
    static QString KindText(TProgramKind kind);
    static TProgramKind KindOf(const QString& text);

private:
    struct TInfo {
        QString Name;
        QString Icon;
        TProgramKind Kind = TProgramKind::Process;
    };
    struct TBytes {
        std::uint64_t Down = 0;
        std::uint64_t Up = 0;
    };
    // (hour start, program key) -> bytes not yet written.
    std::map<std::pair<std::int64_t, QString>, TBytes> pending;
    // The newest name, icon and kind of each key in pending.
    std::unordered_map<QString, TInfo> info;
    // How many programs of their own each pending hour holds.
    std::map<std::int64_t, int> ownPerHour;
    std::unordered_map<QString, std::int64_t> ids;
};

} // namespace kz
