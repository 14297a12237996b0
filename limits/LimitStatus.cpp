/*
 * Turns a limit, its period span and the period's down and up bytes into a TLimitStatus, and
 * formats that status as tooltip lines, warning texts and an exit code for scripts. Compute wraps
 * ComputeOn and adds the period edges as local times. The sums and products are taken in 128-bit
 * integers and then capped at maxCount, so large counts stop at the cap instead of wrapping.
 */
#include "LimitStatus.h"

#include <algorithm>
#include <cmath>

#include "HourBucket.h"

namespace kz::LimitStatus {

namespace {

// The largest count the history keeps; sums stop there.
constexpr std::uint64_t maxCount = 0x7FFFFFFFFFFFFFFFULL;

std::uint64_t Saturated(unsigned __int128 value) {
    // Caps a wide sum at the history's largest count.
    return value > maxCount ? maxCount : static_cast<std::uint64_t>(value);
}

// "62 %": the share in whole percent, rounded half up.
QString Percent(const TLimitStatus& status) {
    // (used*200 + limit) / (2*limit) is used*100/limit rounded half up: 31 of 50 gives
    // (6200+50)/100 = 62. A zero limit is divided as 1, so it never divides by zero.
    const auto percent =
        (static_cast<unsigned __int128>(status.UsedBytes) * 200 + status.Limit.LimitBytes) /
        (2 * static_cast<unsigned __int128>(std::max<std::uint64_t>(status.Limit.LimitBytes, 1)));
    return QStringLiteral("%1 %").arg(static_cast<qulonglong>(percent));
}

} // namespace

QString DaysLeftText(int days) {
    return days == 1 ? QStringLiteral("1 day left") : QStringLiteral("%1 days left").arg(days);
}

QString Amount(std::uint64_t bytes, const QString& unit) {
    return DataAmount::Figure(bytes, unit) + QLatin1Char(' ') + DataAmount::CanonicalUnit(unit);
}

QString Usage(const TLimitStatus& status) {
    return QStringLiteral("%1 of %2 (%3)")
        .arg(DataAmount::Figure(status.UsedBytes, status.Limit.Unit),
             DataAmount::Format(status.Limit.LimitBytes, status.Limit.Unit), Percent(status));
}

std::int64_t MinimumAverageSeconds(std::int64_t periodSeconds) {
    // A 30-day period (2,592,000 s) gives a day (86,400 s); a one-day period gives 2,880 s, raised
    // to the one-hour floor.
    return std::max<std::int64_t>(3600, periodSeconds / 30);
}

std::uint64_t Counted(TLimitDirection direction, std::uint64_t down, std::uint64_t up) {
    switch (direction) {
    case TLimitDirection::Down:
        return down;
    case TLimitDirection::Up:
        return up;
    case TLimitDirection::Both:
        break;
    }
    // Both directions can together pass 2^64, so they are added wide and capped.
    return Saturated(static_cast<unsigned __int128>(down) + up);
}

TLimitStatus Compute(const TDataLimit& limit, const TLimitSpan& span, std::uint64_t downBytes,
                     std::uint64_t upBytes, std::int64_t nowUtc, const QTimeZone& zone) {
    TLimitStatus status =
        ComputeOn(limit, span, THourBucket::LocalDay(nowUtc, zone), downBytes, upBytes, nowUtc);
    status.PeriodStart = span.Start(zone);
    status.PeriodEnd = span.End(zone);
    return status;
}

TLimitStatus ComputeOn(const TDataLimit& limit, const TLimitSpan& span, QDate today,
                       std::uint64_t downBytes, std::uint64_t upBytes, std::int64_t nowUtc) {
    TLimitStatus status;
    status.Limit = limit;
    status.Span = span;
    unsigned __int128 used = Counted(limit.Direction, downBytes, upBytes);
    // Usage entered by hand counts only when its date lies inside this period.
    if (limit.UsedDate.isValid() && span.Contains(limit.UsedDate))
        used += limit.UsedBytes;
    status.UsedBytes = Saturated(used);
    const std::uint64_t cap = limit.LimitBytes;
    // A zero limit leaves the share at 0.
    status.Share = cap > 0 ? static_cast<double>(status.UsedBytes) / static_cast<double>(cap) : 0;

    // Counts today, so it is 1 on the last day; a today after the period's end gives 0, not a
    // negative count.
    status.DaysLeft = static_cast<int>(std::max<qint64>(today.daysTo(span.EndDay), 0));
    const std::uint64_t left = cap > status.UsedBytes ? cap - status.UsedBytes : 0;
    // Integer division: 10 bytes left over 3 days give 3 a day. No days left gives 0.
    status.AllowanceBytesPerDay = status.DaysLeft > 0 ? left / status.DaysLeft : 0;

    // used + used / window * remaining: the period's average so far, over
    // a window long enough that the first minutes do not multiply into an
    // absurd figure.
    const std::int64_t length = span.EndUtc - span.StartUtc;
    // The clamp keeps a moment before or after the period from giving a negative remaining time.
    const std::int64_t elapsed = std::clamp<std::int64_t>(nowUtc - span.StartUtc, 0, length);
    const std::int64_t remaining = length - elapsed;
    const std::int64_t window = std::max(elapsed, MinimumAverageSeconds(length));
    // Used bytes at the average over the window, run on for the remaining time. With 1 GB used an
    // hour into a 30-day period, the window is a day, not the hour, so the projection is about 31
    // GB rather than about 720 GB.
    status.ProjectedBytes =
        Saturated(static_cast<unsigned __int128>(status.UsedBytes) +
                  static_cast<unsigned __int128>(status.UsedBytes) *
                      static_cast<std::uint64_t>(remaining) / static_cast<std::uint64_t>(window));

    // Kept in WarnPercent's order; a threshold of zero or less is skipped. The comparison is
    // used*100 >= limit*percent, done wide so no division rounds it.
    for (const int percent : limit.WarnPercent)
        if (percent > 0 && static_cast<unsigned __int128>(status.UsedBytes) * 100 >=
                               static_cast<unsigned __int128>(cap) * static_cast<unsigned>(percent))
            status.PassedThresholds << percent;
    status.LimitPassed = status.UsedBytes >= cap;
    status.ProjectionOver = status.ProjectedBytes > cap;
    return status;
}

QString Line(const TLimitStatus& status) {
    return QStringLiteral("%1: %2, %3, on track for %4")
        .arg(status.Limit.Name, Usage(status), DaysLeftText(status.DaysLeft),
             Amount(status.ProjectedBytes, status.Limit.Unit));
}

QString WarningSummary(const TLimitStatus& status, int threshold) {
    // A negative threshold is the projection warning (ProjectionThreshold).
    if (threshold < 0)
        return QStringLiteral("%1: on track to pass the data limit").arg(status.Limit.Name);
    if (threshold >= 100 && status.LimitPassed)
        return QStringLiteral("%1: data limit reached (%2 %)")
            .arg(status.Limit.Name)
            .arg(threshold);
    return QStringLiteral("%1: %2 % of the data limit used").arg(status.Limit.Name).arg(threshold);
}

QString WarningBody(const TLimitStatus& status, int threshold) {
    QString body = QStringLiteral("%1 used on %2, %3.")
                       .arg(Usage(status), status.Limit.Interface, DaysLeftText(status.DaysLeft));
    // The pace goes with the projection warning; the daily allowance goes with a threshold warning
    // only while the limit is not yet passed.
    if (threshold < 0)
        body += QStringLiteral(" At this period's pace it ends at %1.")
                    .arg(Amount(status.ProjectedBytes, status.Limit.Unit));
    else if (!status.LimitPassed)
        body += QStringLiteral(" %1 a day are left.")
                    .arg(Amount(status.AllowanceBytesPerDay, status.Limit.Unit));
    return body;
}

int ExitStatus(const QList<TLimitStatus>& statuses) {
    // Once one limit is passed the result stays 2, because a later max with 1 cannot lower it.
    int worst = 0;
    for (const TLimitStatus& status : statuses) {
        if (status.LimitPassed)
            worst = 2;
        else if (!status.PassedThresholds.isEmpty())
            worst = std::max(worst, 1);
    }
    return worst;
}

} // namespace kz::LimitStatus
