#include "ProgramBuckets.h"

#include <algorithm>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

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
    return QStringLiteral("process");
}

TProgramKind TProgramBuckets::KindOf(const QString& text) {
    for (const TProgramKind kind :
         {TProgramKind::Desktop, TProgramKind::Process, TProgramKind::Service,
          TProgramKind::OtherUsers, TProgramKind::Unattributed})
        if (text == KindText(kind))
            return kind;
    return TProgramKind::Process;
}

void TProgramBuckets::Add(std::int64_t hour, const TProgramUse& use) {
    if (use.DownBytes == 0 && use.UpBytes == 0)
        return;
    QString key = QString::fromStdString(use.Key);
    TInfo newest{QString::fromStdString(use.Name), QString::fromStdString(use.Icon), use.Kind};
    auto bucket = pending.find({hour, key});
    if (bucket == pending.end()) {
        if (!Unbounded(use.Kind) && key != FoldKey()) {
            int& own = ownPerHour[hour];
            if (own >= MaxProgramsPerHour) {
                key = FoldKey();
                newest = TInfo{FoldName(), QString(), TProgramKind::Process};
            } else {
                ++own;
            }
        }
        bucket = pending.try_emplace({hour, key}).first;
    }
    info[key] = std::move(newest);
    TBytes& bytes = bucket->second;
    bytes.Down = TTrafficHistory::AddSaturated(bytes.Down, use.DownBytes);
    bytes.Up = TTrafficHistory::AddSaturated(bytes.Up, use.UpBytes);
}

void TProgramBuckets::ForEachPending(std::int64_t first, std::int64_t end,
                                     const std::function<void(const THour&)>& each) const {
    for (auto bucket = pending.lower_bound({first, QString()});
         bucket != pending.end() && bucket->first.first < end; ++bucket) {
        const TInfo& about = info.at(bucket->first.second);
        each(THour{bucket->first.first, bucket->first.second, about.Name, about.Icon, about.Kind,
                   bucket->second.Down, bucket->second.Up});
    }
}

bool TProgramBuckets::Write(QSqlDatabase& db, QSqlError& failure) {
    QSqlQuery query(db);
    // The programs first, each once per write, so that a new name is kept.
    query.prepare(QString::fromLatin1(upsertProgram));
    QSqlQuery select(db);
    select.prepare(QStringLiteral("SELECT id FROM programs WHERE key = ?"));
    for (const auto& [key, about] : info) {
        query.bindValue(0, key);
        // A null text would be bound as NULL, which the columns refuse.
        query.bindValue(1, about.Name.isNull() ? QStringLiteral("") : about.Name);
        query.bindValue(2, about.Icon.isNull() ? QStringLiteral("") : about.Icon);
        query.bindValue(3, KindText(about.Kind));
        if (!query.exec()) {
            failure = query.lastError();
            return false;
        }
        if (ids.count(key))
            continue;
        select.bindValue(0, key);
        if (!select.exec() || !select.next()) {
            failure = select.lastError().isValid()
                          ? select.lastError()
                          : QSqlError(QString(), QStringLiteral("the program's row is missing"));
            return false;
        }
        ids.emplace(key, select.value(0).toLongLong());
        select.finish();
    }
    query.prepare(SaturatingUpsert("program_buckets", "program"));
    for (const auto& [hourAndKey, bytes] : pending) {
        query.bindValue(0, static_cast<qint64>(hourAndKey.first));
        query.bindValue(1, static_cast<qint64>(ids.at(hourAndKey.second)));
        query.bindValue(2, StoredCount(bytes.Down));
        query.bindValue(3, StoredCount(bytes.Up));
        if (!query.exec()) {
            failure = query.lastError();
            return false;
        }
    }
    return true;
}

void TProgramBuckets::Written() {
    pending.clear();
    info.clear();
    ownPerHour.clear();
}

int TProgramBuckets::Purge(QSqlDatabase& db, std::int64_t before, int batch) {
    QSqlQuery query(db);
    // The key starts with the hour, as the interface buckets' does.
    query.prepare(QStringLiteral("DELETE FROM program_buckets WHERE (hour, program) IN"
                                 " (SELECT hour, program FROM program_buckets WHERE hour < ?"
                                 " ORDER BY hour LIMIT %1)")
                      .arg(batch));
    query.addBindValue(static_cast<qint64>(before));
    const int deleted = query.exec() ? query.numRowsAffected() : 0;
    query.finish();
    if (deleted > 0) {
        // A program whose last hour went goes with it; the list of programs
        // still in use is read once (not once per program).
        if (query.exec(QStringLiteral("DELETE FROM programs WHERE id NOT IN"
                                      " (SELECT DISTINCT program FROM program_buckets)")))
            ids.clear();
        query.finish();
    }
    return deleted;
}

bool TProgramBuckets::Load(QSqlDatabase& db, std::int64_t first, std::int64_t end,
                           std::vector<THour>& hours) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT b.hour, p.key, p.name, p.icon, p.kind, b.down, b.up"
                                 " FROM program_buckets b JOIN programs p ON p.id = b.program"
                                 " WHERE b.hour >= ? AND b.hour < ?"));
    query.addBindValue(static_cast<qint64>(first));
    query.addBindValue(static_cast<qint64>(end));
    if (!query.exec())
        return false;
    while (query.next())
        hours.push_back(THour{query.value(0).toLongLong(), query.value(1).toString(),
                              query.value(2).toString(), query.value(3).toString(),
                              KindOf(query.value(4).toString()), LoadedCount(query.value(5)),
                              LoadedCount(query.value(6))});
    return true;
}

} // namespace kz
