#pragma once

#include <cstdint>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include "DataLimit.h"
#include "LimitPeriod.h"

namespace kz {

// Where a limit stands in its current period: what is used, what is left
// per day, and where the period's average so far leads by its end.
struct TLimitStatus {
    TDataLimit Limit;
    TLimitSpan Span;
    // The period's edges as local times (with the zone's offset at each).
    QDateTime PeriodStart;
    QDateTime PeriodEnd;
    // Bytes of the period in the limit's direction: the history's, those
    // metered but not yet written, and usage entered by hand for a day of
    // this period.
    std::uint64_t UsedBytes = 0;
    // UsedBytes over the limit: 0.62 for 62 %; past 1 once over.
    double Share = 0;
    // Local calendar days from today to the period's end, today counted:
    // 1 on the period's last day.
    int DaysLeft = 0;
    // What is left of the limit over DaysLeft; 0 once it is used up.
    std::uint64_t AllowanceBytesPerDay = 0;
    // The usage at the period's end if it goes on at the period's average
    // so far. The average is taken over at least an hour and at least a
    // thirtieth of the period, so that the first minutes' figures do not
    // multiply into an absurd one.
    std::uint64_t ProjectedBytes = 0;

    // The warning thresholds (of Limit.WarnPercent) that UsedBytes has
    // reached, ascending.
    QList<int> PassedThresholds;
    // UsedBytes has reached the limit.
    bool LimitPassed = false;
    // ProjectedBytes is over the limit.
    bool ProjectionOver = false;

    // Set by the meter: a warning of this period could not be shown as a
    // desktop notification (no session bus, no notification service, or one
    // that does not answer). The tooltip and the window say
    // UnshownWarning instead. Empty while every warning was shown.
    QString UnshownWarning;

    bool operator==(const TLimitStatus&) const = default;
};

namespace LimitStatus {

// The minimum time the projection's average is taken over, in seconds, for
// a period of the given length.
std::int64_t MinimumAverageSeconds(std::int64_t periodSeconds);

// The limit's status at nowUtc, given the bytes its period's hours hold so
// far in the history (down and up; the direction is chosen here, and the
// usage entered by hand is added here when its date falls in the period).
TLimitStatus Compute(const TDataLimit& limit, const TLimitSpan& span, std::uint64_t downBytes,
                     std::uint64_t upBytes, std::int64_t nowUtc, const QTimeZone& zone);

// The same with the local day that holds nowUtc given, for a caller that
// keeps it (the meter, once a second): PeriodStart and PeriodEnd are left
// for the caller to fill in.
TLimitStatus ComputeOn(const TDataLimit& limit, const TLimitSpan& span, QDate today,
                       std::uint64_t downBytes, std::uint64_t upBytes, std::int64_t nowUtc);

// The bytes of the limit's direction.
std::uint64_t Counted(TLimitDirection direction, std::uint64_t down, std::uint64_t up);

// "31.2 GB": a usage in the unit, to one decimal.
QString Amount(std::uint64_t bytes, const QString& unit);
// "31.2 of 50 GB (62 %)": the usage against the limit.
QString Usage(const TLimitStatus& status);
// "9 days left", "1 day left".
QString DaysLeftText(int days);

// One line for the tooltip, usage in the limit's own unit:
//   "Mobile: 31.2 of 50 GB (62 %), 9 days left, on track for 47 GB"
// ("1 day left" on the period's last day).
QString Line(const TLimitStatus& status);

// The desktop warning's summary and body for a threshold reached
// (threshold > 0) or for the projection over the limit (threshold < 0).
QString WarningSummary(const TLimitStatus& status, int threshold);
QString WarningBody(const TLimitStatus& status, int threshold);

// For scripts: 2 when a limit is passed, 1 when a warning threshold is
// passed, else 0.
int ExitStatus(const QList<TLimitStatus>& statuses);

} // namespace LimitStatus

} // namespace kz
