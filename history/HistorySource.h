#pragma once

#include <cstdint>

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kz {

// The bytes of one local calendar day or month (Period is the day, or the
// first day of the month).
struct THistoryTotal {
    QDate Period;
    std::uint64_t Down = 0;
    std::uint64_t Up = 0;
    bool operator==(const THistoryTotal&) const = default;
};

// Read access to the traffic history, as the history window and the tray's
// tooltip use it. Interfaces are named as the kernel names them; the sum
// over the counted interfaces is named "all". The totals include what has
// been metered but not yet written.
class THistorySource {
public:
    virtual ~THistorySource() = default;

    // The name the sum over the counted interfaces is kept under.
    static QString AllName() { return QStringLiteral("all"); }

    // Every interface with recorded traffic, "all" first.
    virtual QStringList Interfaces() const = 0;
    // One entry per local day, oldest first, the last being today; days
    // without traffic are present with zero bytes.
    virtual QVector<THistoryTotal> DailyTotals(const QString& interface, int days) const = 0;
    // One entry per local month, oldest first, the last being this month.
    virtual QVector<THistoryTotal> MonthlyTotals(const QString& interface, int months) const = 0;
};

} // namespace kz
