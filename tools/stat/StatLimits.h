#pragma once

#include <cstdint>

#include <QString>
#include <QTextStream>
#include <QTimeZone>

#include "LimitStatus.h"

namespace kz::tool {

// The data limits on a terminal: each limit's period, usage, share, days
// left, daily allowance and projection, read from the limits file and the
// traffic history by the meter's own rules. It reads only what the meter
// has written (the history is written once a minute and at the meter's
// end): the bytes of the minute being metered are not in it.

// The statuses for scripts.
enum TLimitsExit {
    LimitsUnder = 0,   // every limit under every warning threshold
    LimitsWarning = 1, // a warning threshold passed
    LimitsPassed = 2,  // a limit passed
    LimitsError = 3,   // no limits file, or one (or a group of it) that cannot be read,
                       // or a history that cannot be read
};

// One limit, with its newline:
// "Mobile (wwan0): 2026-12-01 to 2026-12-31, 31.2 of 50 GB (62 %), 9 days
// left, 2.1 GB a day, on track for 47 GB"; or with json one object with
// the keys name, interface, period_start, period_end (local ISO 8601 with
// the offset), limit_bytes, used_bytes, share, days_left,
// allowance_bytes_per_day, projected_bytes.
QString LimitLine(const TLimitStatus& status, bool json);

// "2026-12-01T00:00:00+01:00": local time with the zone's offset, also
// "+00:00" for UTC.
QString LocalIsoTime(const QDateTime& time);

// Prints the limits of the limits file at limitsPath against the history
// at historyPath, as of nowUtc, and returns the status for scripts.
int PrintLimits(QTextStream& out, QTextStream& err, const QString& limitsPath,
                const QString& historyPath, bool json, std::int64_t nowUtc, const QTimeZone& zone);

} // namespace kz::tool
