// Local hours, days and months as UTC spans, across clock changes and in
// zones that are half or three quarters of an hour off UTC.

#include <set>

#include <QDateTime>
#include <gtest/gtest.h>

#include "HourBucket.h"
#include "ZoneTimes.h"

namespace kz {
namespace {

using test::Utc;
using test::Zone;

TEST(HourBucketTest, HourStartIsTheUtcSecondTheLocalHourBegan) {
    const struct {
        const char* zone;
        const char* instant;
        const char* hourStart;
    } cases[] = {
        {"UTC", "2026-12-12T10:00:00Z", "2026-12-12T10:00:00Z"},
        {"UTC", "2026-12-12T10:59:59Z", "2026-12-12T10:00:00Z"},
        // +5:30: local 05:40 is in the hour that began at 23:30 UTC.
        {"Asia/Kolkata", "2026-12-12T00:10:00Z", "2026-12-11T23:30:00Z"},
        {"Asia/Kolkata", "2026-12-11T23:29:59Z", "2026-12-11T22:30:00Z"},
        // +5:45: local 05:55 began at 23:15 UTC.
        {"Asia/Kathmandu", "2026-12-12T00:10:00Z", "2026-12-11T23:15:00Z"},
        // Berlin, autumn: 02:30 local comes twice, as two hours.
        {"Europe/Berlin", "2026-10-25T00:30:00Z", "2026-10-25T00:00:00Z"},
        {"Europe/Berlin", "2026-10-25T01:30:00Z", "2026-10-25T01:00:00Z"},
        // Spring: 01:59:59 local, then 03:00 local a second later.
        {"Europe/Berlin", "2026-03-29T00:59:59Z", "2026-03-29T00:00:00Z"},
        {"Europe/Berlin", "2026-03-29T01:00:00Z", "2026-03-29T01:00:00Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(THourBucket::HourStart(Utc(c.instant), Zone(c.zone)), Utc(c.hourStart))
            << c.zone << ' ' << c.instant;
}

TEST(HourBucketTest, ALocalDayIsExactlyItsHours) {
    const struct {
        const char* zone;
        QDate day;
        const char* start;
        int hours;
    } cases[] = {
        {"UTC", {2026, 12, 12}, "2026-12-12T00:00:00Z", 24},
        {"Europe/Berlin", {2026, 3, 29}, "2026-03-28T23:00:00Z", 23},
        {"Europe/Berlin", {2026, 10, 25}, "2026-10-24T22:00:00Z", 25},
        {"Asia/Kolkata", {2026, 12, 12}, "2026-12-11T18:30:00Z", 24},
        {"Asia/Kathmandu", {2026, 12, 12}, "2026-12-11T18:15:00Z", 24},
    };
    for (const auto& c : cases) {
        const QTimeZone zone = Zone(c.zone);
        const THourBucket::TRange range = THourBucket::DayRange(c.day, zone);
        EXPECT_EQ(range.Start, Utc(c.start)) << c.zone;
        EXPECT_EQ(range.End - range.Start, c.hours * 3600) << c.zone;
        // Every second of the day falls into an hour that starts within the
        // day, and the day has as many such hours as it is long.
        std::set<std::int64_t> starts;
        for (std::int64_t t = range.Start; t < range.End; t += 60) {
            const std::int64_t start = THourBucket::HourStart(t, zone);
            EXPECT_TRUE(range.Contains(start)) << c.zone << ' ' << t;
            EXPECT_EQ(THourBucket::LocalDay(start, zone), c.day) << c.zone << ' ' << t;
            starts.insert(start);
        }
        EXPECT_EQ(static_cast<int>(starts.size()), c.hours) << c.zone;
        EXPECT_EQ(THourBucket::LocalDay(range.Start - 1, zone), c.day.addDays(-1)) << c.zone;
        EXPECT_EQ(THourBucket::LocalDay(range.End, zone), c.day.addDays(1)) << c.zone;
    }
}

TEST(HourBucketTest, MonthsFollowTheLocalCalendar) {
    const struct {
        const char* zone;
        QDate day;
        const char* start;
        const char* end;
    } cases[] = {
        {"Europe/Berlin", {2026, 3, 17}, "2026-02-28T23:00:00Z", "2026-03-31T22:00:00Z"},
        {"Europe/Berlin", {2026, 10, 1}, "2026-09-30T22:00:00Z", "2026-10-31T23:00:00Z"},
        {"Asia/Kathmandu", {2026, 12, 31}, "2026-11-30T18:15:00Z", "2026-12-31T18:15:00Z"},
        {"UTC", {2028, 2, 29}, "2028-02-01T00:00:00Z", "2028-03-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const THourBucket::TRange range = THourBucket::MonthRange(c.day, Zone(c.zone));
        EXPECT_EQ(range.Start, Utc(c.start)) << c.zone << ' ' << c.day.toString().toStdString();
        EXPECT_EQ(range.End, Utc(c.end)) << c.zone << ' ' << c.day.toString().toStdString();
    }
}

} // namespace
} // namespace kz
