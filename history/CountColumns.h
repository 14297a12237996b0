#pragma once

#include <cstdint>

#include <QString>

#include "SqliteConnection.h"

namespace kz {

// How the history's byte counts go into SQLite's integer columns and come
// back, said once for the interfaces' and the programs' buckets.

// A count as stored: at most SQLite's largest integer, 2^63 - 1.
std::int64_t StoredCount(std::uint64_t count);
// A count as read: what is not a positive integer (a damaged row) reads as 0.
std::uint64_t LoadedCount(std::int64_t value);
// The statement that adds a bucket's down and up to the row of (hour, key)
// in table, making the row when missing; a sum beyond SQLite's largest
// integer stays at it (an addition past it would turn into a float). Binds
// hour, key, down, up in that order.
QString SaturatingUpsert(const char* table, const char* key);
// Deletes at most batch rows of table with an hour before before, the
// oldest first; the rows deleted (0 when it failed: another program holding
// the file leaves old rows for the next step, and they do no harm). The
// key starts with the hour, so the oldest rows are found through it without
// reading the rest, and a batch costs the same however large the file is.
int PurgeOldBuckets(TSqliteConnection& db, const char* table, const char* key, std::int64_t before,
                    int batch);

} // namespace kz
