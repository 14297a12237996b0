/*
 * Turns data limits into statuses: each limit's current period from LimitPeriod, the history's
 * down and up bytes for its interface in that span, then LimitStatus::Compute.
 */
#include "LimitUsage.h"

#include "LimitPeriod.h"
#include "TrafficHistory.h"

namespace kz::LimitUsage {

TLimitStatus Read(const TTrafficHistory& history, const TDataLimit& limit, std::int64_t nowUtc,
                  const QTimeZone& zone) {
    const TLimitSpan span = LimitPeriod::At(limit, nowUtc, zone);
    const TTrafficHistory::TBytes bytes =
        history.Bytes(limit.Interface, span.StartUtc, span.EndUtc);
    return LimitStatus::Compute(limit, span, bytes.Down, bytes.Up, nowUtc, zone);
}

QList<TLimitStatus> ReadAll(const TTrafficHistory& history, const QList<TDataLimit>& limits,
                            std::int64_t nowUtc, const QTimeZone& zone) {
    QList<TLimitStatus> statuses;
    // One status per limit, in the same order; no limits give an empty list.
    for (const TDataLimit& limit : limits)
        statuses << Read(history, limit, nowUtc, zone);
    return statuses;
}

} // namespace kz::LimitUsage
