// A limit's period, its usage and projection, the words that show them.
#include <QDateTime>
#include <gtest/gtest.h>

#include "LimitPeriod.h"
#include "LimitStatus.h"
#include "ZoneTimes.h"

namespace kz {
namespace {

using test::Utc;
using test::Zone;

TDataLimit Limit(TLimitPeriod period, int start, std::uint64_t bytes = 50'000'000'000ULL) {
    TDataLimit limit;
    limit.Name = "Mobile";
    limit.Interface = "wwan0";
    limit.LimitBytes = bytes;
    limit.Unit = "GB";
    limit.Period = period;
    limit.Start = start;
    return limit;
}

constexpr auto Month = TLimitPeriod::Month;
constexpr auto Week = TLimitPeriod::Week;
constexpr auto Day = TLimitPeriod::Day;

// Each case names a zone, a period, a start day and an instant, and gives the period's UTC edges.
// Take Month with start 31 in February: February has no 31st, so its period starts on its last
// day, the 28th. The instant of the 15th falls before that, so the period runs from January 31 to
// February 28. In Berlin, October 1 local midnight at +2 is 2026-09-30T22:00Z and November 1 at +1
// is 2026-10-31T23:00Z, so that month is one hour longer than 31 whole days.
TEST(LimitPeriodTest, PeriodsStartAndEndAtLocalCalendarEdges) {
    const struct {
        const char* what;
        const char* zone;
        TLimitPeriod period;
        int start;
        const char* instant;
        const char* first; // UTC
        const char* end;   // UTC
    } cases[] = {
        {"start day 31 in February", "UTC", Month, 31, "2027-02-15T12:00:00Z",
         "2027-01-31T00:00:00Z", "2027-02-28T00:00:00Z"},
        {"start day 31 on February's last day", "UTC", Month, 31, "2027-02-28T00:00:00Z",
         "2027-02-28T00:00:00Z", "2027-03-31T00:00:00Z"},
        {"start day 31 in a leap February", "UTC", Month, 31, "2028-02-28T23:59:59Z",
         "2028-01-31T00:00:00Z", "2028-02-29T00:00:00Z"},
        {"start day 31 on a leap February's last day", "UTC", Month, 31, "2028-02-29T00:00:00Z",
         "2028-02-29T00:00:00Z", "2028-03-31T00:00:00Z"},
        {"start day 31 in April", "UTC", Month, 31, "2027-04-30T10:00:00Z", "2027-04-30T00:00:00Z",
         "2027-05-31T00:00:00Z"},
        {"start day 30 in March", "UTC", Month, 30, "2027-03-01T00:00:00Z", "2027-02-28T00:00:00Z",
         "2027-03-30T00:00:00Z"},
        {"start day 15, the day before", "UTC", Month, 15, "2026-12-14T23:59:59Z",
         "2026-11-15T00:00:00Z", "2026-12-15T00:00:00Z"},
        {"start day 1 across the autumn change", "Europe/Berlin", Month, 1, "2026-10-25T12:00:00Z",
         "2026-09-30T22:00:00Z", "2026-10-31T23:00:00Z"},
        {"start day 1, the last second before it", "Europe/Berlin", Month, 1,
         "2026-10-31T22:59:59Z", "2026-09-30T22:00:00Z", "2026-10-31T23:00:00Z"},
        {"start day 1, the first second of it", "Europe/Berlin", Month, 1, "2026-10-31T23:00:00Z",
         "2026-10-31T23:00:00Z", "2026-11-30T23:00:00Z"},
        {"start day 29 on the spring change", "Europe/Berlin", Month, 29, "2026-03-29T00:30:00Z",
         "2026-03-28T23:00:00Z", "2026-04-28T22:00:00Z"},
        {"a week from Monday across a month's end", "UTC", Week, 1, "2026-12-31T12:00:00Z",
         "2026-12-28T00:00:00Z", "2027-01-04T00:00:00Z"},
        {"a week from Sunday, on a Sunday", "UTC", Week, 7, "2027-01-03T05:00:00Z",
         "2027-01-03T00:00:00Z", "2027-01-10T00:00:00Z"},
        {"a week from Monday across the autumn change", "Europe/Berlin", Week, 1,
         "2026-10-25T12:00:00Z", "2026-10-18T22:00:00Z", "2026-10-25T23:00:00Z"},
        {"a day at +5:30", "Asia/Kolkata", Day, 1, "2026-12-12T20:00:00Z", "2026-12-12T18:30:00Z",
         "2026-12-13T18:30:00Z"},
        {"the spring change's day", "Europe/Berlin", Day, 1, "2026-03-29T12:00:00Z",
         "2026-03-28T23:00:00Z", "2026-03-29T22:00:00Z"},
    };
    for (const auto& c : cases) {
        const QTimeZone zone = Zone(c.zone);
        // The instant and both edges are UTC values from Utc(); the zone alone decides where local
        // midnight falls.
        const TLimitSpan span = LimitPeriod::At(Limit(c.period, c.start), Utc(c.instant), zone);
        EXPECT_EQ(span.StartUtc, Utc(c.first)) << c.what;
        EXPECT_EQ(span.EndUtc, Utc(c.end)) << c.what;
        // The "first second" case expects its own instant to be inside, so the start edge is
        // inclusive. The "last second before" case expects that instant to be in the earlier
        // period.
        EXPECT_TRUE(span.Contains(Utc(c.instant))) << c.what;
        // The local edges: midnight of the days named, with the offset of
        // each edge.
        EXPECT_EQ(span.Start(zone).time(), QTime(0, 0)) << c.what;
        // Both edges, read back in the zone, must be local midnight even when the offset differs
        // between them, as it does across a daylight-saving change.
        EXPECT_EQ(span.End(zone).time(), QTime(0, 0)) << c.what;
        EXPECT_EQ(span.Start(zone).date(), span.FirstDay) << c.what;
        EXPECT_EQ(span.End(zone).date(), span.EndDay) << c.what;
        // The next period starts where this one ends.
        const TLimitSpan next = LimitPeriod::At(Limit(c.period, c.start), span.EndUtc, zone);
        EXPECT_EQ(next.StartUtc, span.EndUtc) << c.what;
    }
}

// Compute takes the down counter and then the up counter (1000 and 500 here). Direction picks Down
// 1000, Up 500 or Both 1500. The hand-entered 7000 bytes count only when UsedDate lies in the
// period, December 1 to 31 inclusive for a month from day 1 around December 12. An empty date adds
// nothing.
TEST(LimitStatusTest, UsageCountsTheDirectionAndTheHandEnteredBytesOfItsPeriodOnly) {
    const QTimeZone utc = Zone("UTC");
    const std::int64_t now = Utc("2026-12-12T12:00:00Z");
    const struct {
        TLimitDirection direction;
        QDate usedDate;
        std::uint64_t used;
    } cases[] = {
        {TLimitDirection::Both, {}, 1500},
        {TLimitDirection::Down, {}, 1000},
        {TLimitDirection::Up, {}, 500},
        {TLimitDirection::Both, {2026, 12, 1}, 1500 + 7000},  // the period's first day
        {TLimitDirection::Both, {2026, 12, 31}, 1500 + 7000}, // its last
        {TLimitDirection::Both, {2026, 11, 30}, 1500},        // the period before
        {TLimitDirection::Both, {2027, 1, 1}, 1500},          // the next
        {TLimitDirection::Up, {2026, 12, 12}, 500 + 7000},
    };
    for (const auto& c : cases) {
        // A 1'000'000-byte limit keeps every case far from the limit, so only the sums are under
        // test.
        TDataLimit limit = Limit(Month, 1, 1'000'000);
        limit.Direction = c.direction;
        limit.UsedBytes = 7000;
        limit.UsedDate = c.usedDate;
        const TLimitSpan span = LimitPeriod::At(limit, now, utc);
        const TLimitStatus status = LimitStatus::Compute(limit, span, 1000, 500, now, utc);
        EXPECT_EQ(status.UsedBytes, c.used) << DirectionWord(c.direction).toStdString() << ' '
                                            << c.usedDate.toString(Qt::ISODate).toStdString();
    }
}

// The projection goes on at the period's average so far; in the first
// minutes the average is taken over a floor (a day of a month, an hour of
// a day) instead of the few seconds gone by.
TEST(LimitStatusTest, TheProjectionIsSaneFromThePeriodsFirstSecond) {
    // All cases use a 50 GB month or day in November 2026, whose 30 days are 2,592,000 seconds.
    // The projection is used plus the rate times the time left, and the rate's divisor is at least
    // the floor. For 1 GB after an hour, 1e9 + 1e9 × 2,588,400 / 86,400 gives 30,958,333,333.
    // DaysLeft rounds up, so 29.96 days left is 30 and one second left is 1. The allowance is what
    // is left of the limit over DaysLeft: (50e9 − 1e9) / 30 = 1,633,333,333. It becomes 0 once the
    // limit is passed.
    const QTimeZone utc = Zone("UTC");
    const struct {
        const char* what;
        TLimitPeriod period;
        const char* now;
        std::uint64_t used;
        std::uint64_t projected;
        int daysLeft;
        std::uint64_t allowance;
    } cases[] = {
        {"nothing used at the first second", Month, "2026-11-01T00:00:00Z", 0, 0, 30,
         1'666'666'666},
        {"100 MB in the first second", Month, "2026-11-01T00:00:00Z", 100'000'000,
         100'000'000 * 31ULL, 30, 1'663'333'333},
        {"1 GB in the first hour", Month, "2026-11-01T01:00:00Z", 1'000'000'000, 30'958'333'333, 30,
         1'633'333'333},
        {"10 GB in half the month", Month, "2026-11-16T00:00:00Z", 10'000'000'000, 20'000'000'000,
         15, 2'666'666'666},
        // One second to go: 10 GB over 30 days less a second, for a second.
        {"the period's last second", Month, "2026-11-30T23:59:59Z", 10'000'000'000, 10'000'003'858,
         1, 40'000'000'000},
        {"10 MB in a day's first ten minutes", Day, "2026-11-05T00:10:00Z", 10'000'000, 248'333'333,
         1, 49'990'000'000},
        {"past the limit", Month, "2026-11-16T00:00:00Z", 60'000'000'000, 120'000'000'000, 15, 0},
    };
    for (const auto& c : cases) {
        // The start day is 1, so each period begins on the first of the month or at midnight.
        const TDataLimit limit = Limit(c.period, 1);
        const std::int64_t now = Utc(c.now);
        const TLimitStatus status =
            LimitStatus::Compute(limit, LimitPeriod::At(limit, now, utc), c.used, 0, now, utc);
        EXPECT_EQ(status.ProjectedBytes, c.projected) << c.what;
        EXPECT_EQ(status.DaysLeft, c.daysLeft) << c.what;
        EXPECT_EQ(status.AllowanceBytesPerDay, c.allowance) << c.what;
        // ProjectionOver is strictly greater than the limit; a projection equal to the limit does
        // not count as over.
        EXPECT_EQ(status.ProjectionOver, c.projected > limit.LimitBytes) << c.what;
    }
}

// With a 1000-byte limit, a threshold counts as passed once used reaches its percent of the limit,
// so 500 passes 50 and 499 does not. LimitPassed starts at exactly 1000. Share is used over limit
// and is not capped, reaching 5.0 at 5000.
TEST(LimitStatusTest, ThresholdsAndTheLimitArePassedWhenReached) {
    const QTimeZone utc = Zone("UTC");
    const std::int64_t now = Utc("2026-12-12T12:00:00Z");
    const struct {
        std::uint64_t used;
        QList<int> passed;
        bool limitPassed;
    } cases[] = {
        {0, {}, false},
        {499, {}, false},
        {500, {50}, false},
        {799, {50}, false},
        {800, {50, 80}, false},
        {999, {50, 80}, false},
        {1000, {50, 80, 100}, true},
        {5000, {50, 80, 100}, true},
    };
    for (const auto& c : cases) {
        TDataLimit limit = Limit(Month, 1, 1000);
        limit.WarnPercent = {50, 80, 100};
        const TLimitStatus status =
            LimitStatus::Compute(limit, LimitPeriod::At(limit, now, utc), c.used, 0, now, utc);
        EXPECT_EQ(status.PassedThresholds, c.passed) << c.used;
        EXPECT_EQ(status.LimitPassed, c.limitPassed) << c.used;
        EXPECT_DOUBLE_EQ(status.Share, static_cast<double>(c.used) / 1000) << c.used;
    }
    // For scripts: the worst of the limits.
    TLimitStatus under, warned, passed;
    // A default-made status passes nothing and counts as under.
    warned.PassedThresholds = {80};
    passed.PassedThresholds = {80, 100};
    passed.LimitPassed = true;
    // ExitStatus gives the worst code of the list in any order: 0 for none or all under, 1 when
    // some threshold is passed, 2 when some limit is passed.
    EXPECT_EQ(LimitStatus::ExitStatus({}), 0);
    EXPECT_EQ(LimitStatus::ExitStatus({under, under}), 0);
    EXPECT_EQ(LimitStatus::ExitStatus({under, warned}), 1);
    EXPECT_EQ(LimitStatus::ExitStatus({passed, under}), 2);
    EXPECT_EQ(LimitStatus::ExitStatus({warned, passed, under}), 2);
}

// Amounts are shown with at most one decimal and no trailing zero. Thus 31,249,000,000 is 31.2,
// 46.96 GB is 47 and the 62.498 % share is 62. The word "day" is singular for 1. A binary unit
// divides by 2^20, not 10^6.
TEST(LimitStatusTest, TheLineShowsUsageInTheLimitsOwnUnit) {
    const struct {
        std::uint64_t limit;
        const char* unit;
        std::uint64_t used;
        int daysLeft;
        std::uint64_t projected;
        const char* line;
    } cases[] = {
        {50'000'000'000ULL, "GB", 31'200'000'000ULL, 9, 47'000'000'000ULL,
         "Mobile: 31.2 of 50 GB (62 %), 9 days left, on track for 47 GB"},
        {50'000'000'000ULL, "GB", 31'249'000'000ULL, 1, 46'960'000'000ULL,
         "Mobile: 31.2 of 50 GB (62 %), 1 day left, on track for 47 GB"},
        {2'500'000'000ULL, "GB", 2'600'000'000ULL, 3, 3'000'000'000ULL,
         "Mobile: 2.6 of 2.5 GB (104 %), 3 days left, on track for 3 GB"},
        // Binary units stay binary: 700 MiB is not shown as 734 MB.
        {700ULL << 20, "MiB", 350ULL << 20, 10, 1400ULL << 20,
         "Mobile: 350 of 700 MiB (50 %), 10 days left, on track for 1400 MiB"},
    };
    for (const auto& c : cases) {
        TLimitStatus status;
        status.Limit = Limit(Month, 1, c.limit);
        // The unit comes from the limit, not from the size of the bytes, so the same line code
        // serves GB and MiB.
        status.Limit.Unit = QString::fromLatin1(c.unit);
        status.UsedBytes = c.used;
        status.DaysLeft = c.daysLeft;
        status.ProjectedBytes = c.projected;
        EXPECT_EQ(LimitStatus::Line(status), QLatin1String(c.line));
    }
}

} // namespace
} // namespace kz
