/*
 * Finds the period of a data limit that holds a local day or a moment, with its edges both as
 * local calendar days and as UTC seconds. Holding picks the day edges by the limit's period kind
 * and only then turns them into UTC through THourBucket::DayRange, so clock changes stretch or
 * shrink a period. At first maps a UTC moment to its local day and then defers to Holding.
 */
#include "LimitPeriod.h"

#include <algorithm>

#include "HourBucket.h"

namespace kz {

QDateTime TLimitSpan::Start(const QTimeZone& zone) const {
    return QDateTime::fromSecsSinceEpoch(StartUtc, zone);
}

QDateTime TLimitSpan::End(const QTimeZone& zone) const {
    return QDateTime::fromSecsSinceEpoch(EndUtc, zone);
}

namespace LimitPeriod {

QDate MonthStartIn(QDate monthDay, int startDay) {
    const QDate first(monthDay.year(), monthDay.month(), 1);
    // Out-of-range start days are clamped to the month: start 31 in February 2024 gives
    // first.addDays(28), the 29th; start 0 gives the 1st.
    return first.addDays(std::clamp(startDay, 1, first.daysInMonth()) - 1);
}

TLimitSpan Holding(const TDataLimit& limit, QDate day, const QTimeZone& zone) {
    TLimitSpan span;
    switch (limit.Period) {
    case TLimitPeriod::Month: {
        const QDate thisMonth = MonthStartIn(day, limit.Start);
        // A day before this month's start belongs to the period that began last month: start 15
        // and day 10 March give 15 February to 15 March.
        if (day >= thisMonth) {
            span.FirstDay = thisMonth;
            // The next start is clamped in its own month, so start 31 from 31 January ends on 29
            // February 2024.
            span.EndDay = MonthStartIn(thisMonth.addMonths(1), limit.Start);
        } else {
            span.FirstDay = MonthStartIn(thisMonth.addMonths(-1), limit.Start);
            span.EndDay = thisMonth;
        }
        break;
    }
    case TLimitPeriod::Week: {
        const int weekday = std::clamp(limit.Start, 1, 7);
        // Steps back to the last start weekday; the +7 keeps the remainder non-negative. Start 1
        // (Monday) and a Wednesday (3) give (3-1+7)%7 = 2 days back.
        span.FirstDay = day.addDays(-((day.dayOfWeek() - weekday + 7) % 7));
        span.EndDay = span.FirstDay.addDays(7);
        break;
    }
    case TLimitPeriod::Day:
        span.FirstDay = day;
        span.EndDay = day.addDays(1);
        break;
    }
    span.StartUtc = THourBucket::DayRange(span.FirstDay, zone).Start;
    span.EndUtc = THourBucket::DayRange(span.EndDay, zone).Start;
    return span;
}

TLimitSpan At(const TDataLimit& limit, std::int64_t utcSeconds, const QTimeZone& zone) {
    return Holding(limit, THourBucket::LocalDay(utcSeconds, zone), zone);
}

} // namespace LimitPeriod

} // namespace kz
