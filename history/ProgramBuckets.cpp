/*
 * Holds per-hour, per-program byte counts in memory and moves them into SQLite. Add keys buckets
 * by (hour start, program key), caps each hour's ordinary programs and sends the overflow to the
 * fold bucket. Write runs inside the caller's transaction: it upserts every program in info and
 * caches its row id, then adds each pending bucket with the saturating statement. The memory stays
 * until Written is called after the commit. Purge removes old rows and orphaned programs.
 */
#include "ProgramBuckets.h"

#include <algorithm>

#include "CountColumns.h"
#include "TrafficHistory.h"

namespace kz {

namespace {

// The newest name of a program replaces the one stored (a desktop file's
// Name can change with an update).
const char* const upsertProgram =
    "INSERT INTO programs (key, name, icon, kind) VALUES (?, ?, ?, ?)"
    " ON CONFLICT (key) DO UPDATE SET name = excluded.name, icon = excluded.icon,"
    " kind = excluded.kind";

// Programs that are never folded into "Other programs": there is one of
// each, and they say what the meter could not name.
bool Unbounded(TProgramKind kind) {
    return kind == TProgramKind::OtherUsers || kind == TProgramKind::Unattributed;
}

} // namespace

QString TProgramBuckets::KindText(TProgramKind kind) {
    switch (kind) {
    case TProgramKind::Desktop:
        return QStringLiteral("desktop");
    case TProgramKind::Process:
        return QStringLiteral("process");
    case TProgramKind::Service:
        return QStringLiteral("service");
    case TProgramKind::OtherUsers:
        return QStringLiteral("other-users");
    case TProgramKind::Unattributed:
        return QStringLiteral("unattributed");
    }
    // Reached only for a value outside the enumeration.
    return QStringLiteral("process");
}

TProgramKind TProgramBuckets::KindOf(const QString& text) {
    for (const TProgramKind kind :
         {TProgramKind::Desktop, TProgramKind::Process, TProgramKind::Service,
          TProgramKind::OtherUsers, TProgramKind::Unattributed})
        if (text == KindText(kind))
            return kind;
    // Text that matches no kind yields Process.
    return TProgramKind::Process;
}

void TProgramBuckets::Add(std::int64_t hour, const TProgramUse& use) {
    // A row without bytes makes no bucket and takes no slot of the hour's cap.
    if (use.DownBytes == 0 && use.UpBytes == 0)
        return;
    QString key = QString::fromStdString(use.Key);
    TInfo newest{QString::fromStdString(use.Name), QString::fromStdString(use.Icon), use.Kind};
    // An existing bucket is reused even when the hour is full, so a program that got its own slot
    // keeps it for the whole hour.
    auto bucket = pending.find({hour, key});
    if (bucket == pending.end()) {
        // The fold and the two unbounded kinds take no slot; with 100 ordinary programs counted in
        // an hour, the 101st new key is renamed to the fold key.
        if (!Unbounded(use.Kind) && key != FoldKey()) {
            int& own = ownPerHour[hour];
            if (own >= MaxProgramsPerHour) {
                key = FoldKey();
                newest = TInfo{FoldName(), QString(), TProgramKind::Process};
            } else {
                ++own;
            }
        }
        // After folding, the fold bucket may already exist; try_emplace then returns it instead of
        // making a second one.
        bucket = pending.try_emplace({hour, key}).first;
    }
    // This runs on every call, so the last Add of a key decides what Write stores; for a folded
    // program it stores the fold's own name.
    info[key] = std::move(newest);
    TBytes& bytes = bucket->second;
    bytes.Down = TTrafficHistory::AddSaturated(bytes.Down, use.DownBytes);
    bytes.Up = TTrafficHistory::AddSaturated(bytes.Up, use.UpBytes);
}

void TProgramBuckets::ForEachPending(std::int64_t first, std::int64_t end,
                                     const std::function<void(const THour&)>& each) const {
    // Pairs compare by hour first and a default QString sorts before any key, so this lands on the
    // first bucket at or after first.
    for (auto bucket = pending.lower_bound({first, QString()});
         bucket != pending.end() && bucket->first.first < end; ++bucket) {
        // at() finds the key because Add fills info for every key it puts in pending.
        const TInfo& about = info.at(bucket->first.second);
        each(THour{bucket->first.first, bucket->first.second, about.Name, about.Icon, about.Kind,
                   bucket->second.Down, bucket->second.Up});
    }
}

bool TProgramBuckets::Write(TSqliteConnection& db) {
    // The programs first, each once per write, so that a new name is kept.
    TSqliteConnection::TStatement upsert(db, upsertProgram);
    TSqliteConnection::TStatement select(db, "SELECT id FROM programs WHERE key = ?");
    // Each program is upserted even when its id is cached, so a newer name or icon replaces the
    // stored one.
    for (const auto& [key, about] : info) {
        upsert.Reset();
        upsert.Bind(1, key);
        upsert.Bind(2, about.Name);
        upsert.Bind(3, about.Icon);
        upsert.Bind(4, KindText(about.Kind));
        if (!upsert.Run())
            return false;
        if (ids.count(key))
            continue;
        select.Reset();
        select.Bind(1, key);
        // No row and no failure means the upsert left nothing to find; it is made an error so that
        // the caller rolls back as on any failure.
        if (!select.Next()) {
            if (!select.Failed())
                db.Fail(QStringLiteral("the program's row is missing"));
            return false;
        }
        ids.emplace(key, select.Int(0));
    }
    TSqliteConnection::TStatement add(db, SaturatingUpsert("program_buckets", "program"));
    for (const auto& [hourAndKey, bytes] : pending) {
        add.Reset();
        add.Bind(1, hourAndKey.first);
        // The key is in ids: every pending key is in info, and the loop above stored an id for
        // each or returned.
        add.Bind(2, ids.at(hourAndKey.second));
        add.Bind(3, StoredCount(bytes.Down));
        add.Bind(4, StoredCount(bytes.Up));
        if (!add.Run())
            return false;
    }
    return true;
}

void TProgramBuckets::Written() {
    // ids is kept: the ids hold on this connection until ForgetIds or a purge that deleted rows.
    pending.clear();
    info.clear();
    ownPerHour.clear();
}

int TProgramBuckets::Purge(TSqliteConnection& db, std::int64_t before, int batch) {
    const int deleted = PurgeOldBuckets(db, "program_buckets", "program", before, batch);
    // A program whose last hour went goes with it; the list of programs
    // still in use is read once (not once per program).
    if (deleted > 0 && db.Exec("DELETE FROM programs WHERE id NOT IN"
                               " (SELECT DISTINCT program FROM program_buckets)"))
        ids.clear();
    return deleted;
}

} // namespace kz
