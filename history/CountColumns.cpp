/*
 * Converts byte counts between unsigned values and SQLite's signed integer columns, and builds the
 * add and purge statements that both bucket tables share. Table and key names are pasted into the
 * SQL text, while every value is bound.
 */
#include "CountColumns.h"

#include <algorithm>

namespace kz {

namespace {

// std::min against this keeps the cast from wrapping: 2^64 - 1 stores as 2^63 - 1.
constexpr std::uint64_t Largest = 0x7FFFFFFFFFFFFFFFULL;

} // namespace

std::int64_t StoredCount(std::uint64_t count) {
    return static_cast<std::int64_t>(std::min(count, Largest));
}

std::uint64_t LoadedCount(std::int64_t value) {
    // -5 reads as 0, not as a value near 2^64.
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

QString SaturatingUpsert(const char* table, const char* key) {
    // Comparing with the largest value minus the new amount avoids an overflowing sum: stored max
    // - 10 plus 20 gives max.
    return QStringLiteral("INSERT INTO %1 (hour, %2, down, up) VALUES (?, ?, ?, ?)"
                          " ON CONFLICT (hour, %2) DO UPDATE SET"
                          " down = CASE WHEN down > 9223372036854775807 - excluded.down"
                          "   THEN 9223372036854775807 ELSE down + excluded.down END,"
                          " up = CASE WHEN up > 9223372036854775807 - excluded.up"
                          "   THEN 9223372036854775807 ELSE up + excluded.up END")
        .arg(QLatin1String(table), QLatin1String(key));
}

int PurgeOldBuckets(TSqliteConnection& db, const char* table, const char* key, std::int64_t before,
                    int batch) {
    TSqliteConnection::TStatement purge(
        db, QStringLiteral("DELETE FROM %1 WHERE (hour, %2) IN"
                           " (SELECT hour, %2 FROM %1 WHERE hour < ? ORDER BY hour LIMIT %3)")
                .arg(QLatin1String(table), QLatin1String(key))
                .arg(batch));
    purge.Bind(1, before);
    // A failed run reads as 0 deleted.
    return purge.Run() ? db.Changes() : 0;
}

} // namespace kz
