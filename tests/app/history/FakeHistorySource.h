#pragma once

// A traffic history held in memory: per interface, a series of daily and of
// monthly totals ending today, as the window's tests want it.
#include <algorithm>
#include <cstdint>
#include <map>

#include <QDate>

#include "HistorySource.h"

class FakeHistorySource : public kz::THistorySource {
public:
    // Totals of count periods ending with the current one: the i-th oldest
    // has (i + 1) * down and (i + 1) * up bytes.
    static QVector<kz::THistoryTotal> Series(int count, bool months, std::uint64_t down,
                                             std::uint64_t up) {
        QVector<kz::THistoryTotal> totals;
        const QDate today = QDate::currentDate();
        const QDate thisMonth(today.year(), today.month(), 1);
        for (int i = 0; i < count; ++i) {
            const int back = count - 1 - i;
            const QDate period = months ? thisMonth.addMonths(-back) : today.addDays(-back);
            totals.append({period, (i + 1) * down, (i + 1) * up});
        }
        return totals;
    }
    void Add(const QString& name, std::uint64_t down, std::uint64_t up) {
        names.append(name);
        daily[name] = Series(30, false, down, up);
        monthly[name] = Series(12, true, 30 * down, 30 * up);
    }

    QStringList Interfaces() const override { return names; }
    QVector<kz::THistoryTotal> DailyTotals(const QString& name, int days) const override {
        ++dailyReads;
        const auto found = daily.find(name);
        return found == daily.end()
                   ? Series(days, false, 0, 0)
                   : found->second.mid(std::max<qsizetype>(0, found->second.size() - days));
    }
    QVector<kz::THistoryTotal> MonthlyTotals(const QString& name, int months) const override {
        ++monthlyReads;
        const auto found = monthly.find(name);
        return found == monthly.end()
                   ? Series(months, true, 0, 0)
                   : found->second.mid(std::max<qsizetype>(0, found->second.size() - months));
    }

    QStringList names;
    std::map<QString, QVector<kz::THistoryTotal>> daily, monthly;
    mutable int dailyReads = 0;
    mutable int monthlyReads = 0;
};
