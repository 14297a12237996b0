#pragma once

#include <cstdint>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include "DataLimit.h"

namespace kz {

// The period of a limit that holds a given moment: from the first moment of
// its first local calendar day to the first moment of the next period's.
// The edges are local calendar days, so a period that spans a clock change
// is an hour shorter or longer than its days times 24 hours.
struct TLimitSpan {
    QDate FirstDay; // the local day the period starts on
    QDate EndDay;   // the local day the next period starts on
    // The same edges as UTC seconds, [StartUtc, EndUtc).
    std::int64_t StartUtc = 0;
    std::int64_t EndUtc = 0;

    bool Contains(std::int64_t utcSeconds) const {
        return utcSeconds >= StartUtc && utcSeconds < EndUtc;
    }
    bool Contains(QDate day) const { return day >= FirstDay && day < EndDay; }
    QDateTime Start(const QTimeZone& zone) const;
    QDateTime End(const QTimeZone& zone) const;
    bool operator==(const TLimitSpan&) const = default;
};

namespace LimitPeriod {

// The local day a monthly period with the start day starts on in the
// month that holds monthDay: the start day, or the month's last day when
// the month is shorter (start day 31 in February is the 28th or 29th).
QDate MonthStartIn(QDate monthDay, int startDay);

// The period of the limit that holds the local day.
TLimitSpan Holding(const TDataLimit& limit, QDate day, const QTimeZone& zone);
// The period of the limit that holds the moment.
TLimitSpan At(const TDataLimit& limit, std::int64_t utcSeconds, const QTimeZone& zone);

} // namespace LimitPeriod

} // namespace kz
