#pragma once

#include <cstdint>

#include <QDate>
#include <QTimeZone>

namespace kz {

// The calendar arithmetic of the traffic history. Bytes are kept per local
// clock hour, each hour named by the UTC second at which it starts: zones at
// +5:30 or +5:45 have hours that start at :30 or :15 UTC, and a local day is
// then exactly the hours whose starts fall in it. A day has 23 or 25 such
// hours when the clocks change (the repeated hour in autumn gives two
// buckets, one per pass).
class THourBucket {
public:
    // A span of UTC seconds, [Start, End).
    struct TRange {
        std::int64_t Start = 0;
        std::int64_t End = 0;
        bool Contains(std::int64_t seconds) const { return seconds >= Start && seconds < End; }
        bool operator==(const TRange&) const = default;
    };

    // The UTC second at which the local clock hour containing utcSeconds
    // started.
    static std::int64_t HourStart(std::int64_t utcSeconds, const QTimeZone& zone);
    // The local calendar day in which utcSeconds falls.
    static QDate LocalDay(std::int64_t utcSeconds, const QTimeZone& zone);
    // The UTC span of a local calendar day: from its first moment (midnight,
    // or the first time after a clock change that skipped midnight) to the
    // next day's.
    static TRange DayRange(QDate day, const QTimeZone& zone);
    // The UTC span of the local calendar month that holds day.
    static TRange MonthRange(QDate day, const QTimeZone& zone);
};

} // namespace kz
