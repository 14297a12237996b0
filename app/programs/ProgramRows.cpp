/*
 * Keeps the Programs window's per-tick state and joins it with the history's totals into sorted
 * rows. AddTick first clears every remembered rate and drops programs not seen for ActiveTicks
 * ticks, then adds the tick's byte counts per key as rates. Rows merges the totals, the remembered
 * programs and their details into one row per key. ForgetTicks drops the rates, the remembered
 * programs and the excess counts but keeps the details.
 */
#include "ProgramRows.h"

#include <algorithm>

#include "NetFunctions.h"
#include "TrafficHistory.h"

namespace kz {

void TProgramRows::AddTick(const TProgramTick& tick, std::uint64_t intervalMs) {
    ++ticks;
    for (auto entry = seen.begin(); entry != seen.end();) {
        // The last tick's rates are replaced by this one's.
        entry->second.DownRate = 0;
        entry->second.UpRate = 0;
        // With ActiveTicks at 10, a program last seen on tick 5 is erased when tick 15 arrives; if
        // tick 15 lists it again, the loop below recreates its entry.
        if (ticks - entry->second.LastTick >= ActiveTicks)
            entry = seen.erase(entry);
        else
            ++entry;
    }
    // The details are cleared all at once when their count passes MaxDetails, before this tick's
    // details are added.
    if (details.size() > MaxDetails)
        details.clear();
    for (const TProgramUse& use : tick.Rows) {
        const QString key = QString::fromStdString(use.Key);
        TSeen& program = seen[key];
        program.Name = QString::fromStdString(use.Name);
        program.Icon = QString::fromStdString(use.Icon);
        program.Kind = use.Kind;
        program.LastTick = ticks;
        // Rows that share a key within one tick add into a single rate.
        program.DownRate = TTrafficHistory::AddSaturated(program.DownRate,
                                                         BytesPerSecond(use.DownBytes, intervalMs));
        program.UpRate =
            TTrafficHistory::AddSaturated(program.UpRate, BytesPerSecond(use.UpBytes, intervalMs));
        if (!use.Detail.empty())
            details[key] = QString::fromStdString(use.Detail);
    }
    // The excess counts are replaced on each tick, not summed across ticks.
    overDown = tick.OverDownBytes;
    overUp = tick.OverUpBytes;
}

void TProgramRows::ForgetTicks() {
    seen.clear();
    overDown = 0;
    overUp = 0;
}

std::vector<TProgramRow> TProgramRows::Rows(const QVector<TProgramTotal>& totals) const {
    std::vector<TProgramRow> rows;
    QHash<QString, std::size_t> index;
    // rowOf finds or appends the row for a key. It keeps indexes rather than references because
    // push_back can move the rows.
    const auto rowOf = [&](const QString& key) -> TProgramRow& {
        const auto found = index.constFind(key);
        if (found != index.constEnd())
            return rows[*found];
        index.insert(key, rows.size());
        rows.push_back(TProgramRow{});
        rows.back().Key = key;
        return rows.back();
    };
    // Oldest day first: the newest name is the last one written.
    for (const TProgramTotal& total : totals) {
        TProgramRow& row = rowOf(total.Key);
        row.Name = total.Name;
        row.Icon = total.Icon;
        row.Kind = total.Kind;
        row.Down = TTrafficHistory::AddSaturated(row.Down, total.Down);
        row.Up = TTrafficHistory::AddSaturated(row.Up, total.Up);
    }
    // Recent programs come after the totals, so their current name, icon and kind override the
    // history's. Only these rows are marked Active.
    for (const auto& [key, program] : seen) {
        TProgramRow& row = rowOf(key);
        row.Name = program.Name;
        row.Icon = program.Icon;
        row.Kind = program.Kind;
        row.DownRate = program.DownRate;
        row.UpRate = program.UpRate;
        row.Active = true;
    }
    // A detail reaches any row whose key has one, including programs known only from the history,
    // as long as the details have not been cleared.
    for (TProgramRow& row : rows)
        if (const auto detail = details.find(row.Key); detail != details.end())
            row.Detail = detail->second;
    // Highest combined rate first, then most bytes over the period, then name in ascending order.
    std::sort(rows.begin(), rows.end(), [](const TProgramRow& a, const TProgramRow& b) {
        const std::uint64_t rateA = TTrafficHistory::AddSaturated(a.DownRate, a.UpRate);
        const std::uint64_t rateB = TTrafficHistory::AddSaturated(b.DownRate, b.UpRate);
        if (rateA != rateB)
            return rateA > rateB;
        const std::uint64_t bytesA = TTrafficHistory::AddSaturated(a.Down, a.Up);
        const std::uint64_t bytesB = TTrafficHistory::AddSaturated(b.Down, b.Up);
        if (bytesA != bytesB)
            return bytesA > bytesB;
        return a.Name < b.Name;
    });
    return rows;
}

} // namespace kz
