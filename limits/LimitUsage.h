#pragma once

#include <cstdint>

#include <QList>
#include <QTimeZone>

#include "DataLimit.h"
#include "LimitStatus.h"

namespace kz {

class TTrafficHistory;

// The statuses of limits read from the traffic history: the hours of the
// limit's interface (or of the sum, "all") in its current period, with what
// the history holds in memory and has not yet written.
namespace LimitUsage {

TLimitStatus Read(const TTrafficHistory& history, const TDataLimit& limit, std::int64_t nowUtc,
                  const QTimeZone& zone);
QList<TLimitStatus> ReadAll(const TTrafficHistory& history, const QList<TDataLimit>& limits,
                            std::int64_t nowUtc, const QTimeZone& zone);

} // namespace LimitUsage

} // namespace kz
