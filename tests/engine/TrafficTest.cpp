// One interface's counter: identity from its row, 64-bit deltas that never
// wrap, resets, totals, counts and peaks.

#include <gtest/gtest.h>

#include "EngineKorvaneTraffic.h"
#include "ScriptedTables.h"

namespace kz {
namespace {

using test::MakeRow;

// 2^32 is where a 32-bit counter would wrap. Readings are placed around it and past it.
constexpr std::uint64_t G4 = 1ULL << 32;

// Each delta is the new reading minus the last one, in 64 bits. From G4 - 296 to G4 + 100 the
// delta is 396, and from G4 + 496 to 6*G4 + 503 it is 5*G4 + 7. A reading that drops without
// recreated gives 0. With recreated, the reading itself is the delta. Counts go up only for
// nonzero deltas, and a delta equal to the peak leaves the peak unchanged.
TEST(Traffic, SixtyFourBitDeltasAndResetsThatNeverWrap) {
    test::ScriptedTables tables;
    struct Step {
        const char* what;
        std::uint64_t in, out;
        bool recreated;
        std::uint64_t downDelta, downTotal, downPeak;
        std::int32_t downCount;
        std::uint64_t upDelta;
    };
    // Starts from in = 2^32 - 296, out = 1000.
    const Step steps[] = {
        {"same counters", G4 - 296, 1000, false, 0, 0, 0, 0, 0},
        {"past 2^32", G4 + 100, 1010, false, 396, 396, 396, 1, 10},
        {"equal to the peak", G4 + 496, 1010, false, 396, 792, 396, 2, 0},
        {"zero delta", G4 + 496, 1010, false, 0, 792, 396, 2, 0},
        {"more than 2^32 in one reading", 6 * G4 + 503, 1020, false, 5 * G4 + 7, 5 * G4 + 799,
         5 * G4 + 7, 3, 10},
        {"counter went down: a reset from an unknown start", 96, 1020, false, 0, 5 * G4 + 799,
         5 * G4 + 7, 3, 0},
        {"re-created, sent counter went down", 500, 30, true, 500, 5 * G4 + 1299, 5 * G4 + 7, 4,
         30},
        {"re-created, counters above the old ones", 9000, 40, true, 9000, 5 * G4 + 10299,
         5 * G4 + 7, 5, 40},
    };
    // The row's counters become the last readings, which is why the first step, with equal
    // counters, gives zero deltas.
    TKorvaneTraffic traffic(MakeRow(5, G4 - 296, 1000), {});
    for (const Step& s : steps) {
        TTrafficSample sample{};
        // The speed is passed through unchanged into sample.Speed.
        traffic.TakeReading(s.in, s.out, 10000000000ULL, sample, s.recreated);
        EXPECT_EQ(traffic.DownDelta, s.downDelta) << s.what;
        EXPECT_EQ(traffic.DownTotal, s.downTotal) << s.what;
        EXPECT_EQ(traffic.DownPeak, s.downPeak) << s.what;
        EXPECT_EQ(traffic.DownCount, s.downCount) << s.what;
        EXPECT_EQ(traffic.UpDelta, s.upDelta) << s.what;
        EXPECT_EQ(sample.DownDelta, s.downDelta) << s.what;
        EXPECT_EQ(sample.DownPeak, s.downPeak) << s.what;
        EXPECT_EQ(sample.DownOctets, s.in) << s.what;
        EXPECT_EQ(sample.UpDelta, s.upDelta) << s.what;
        EXPECT_EQ(sample.UpOctets, s.out) << s.what;
        EXPECT_EQ(sample.Speed, 10000000000ULL) << s.what;
        // The spare and average fields keep their zero in every step.
        EXPECT_EQ(sample.DownSpare1 | sample.DownSpare2 | sample.UpSpare1 | sample.UpSpare2, 0U);
        EXPECT_EQ(sample.DownAverage | sample.UpAverage, 0U);
    }
    // The nonzero up deltas are 10, 10, 30 and 40: 4 counts, a peak of 40 and a total of 90.
    EXPECT_EQ(traffic.UpCount, 4);
    EXPECT_EQ(traffic.UpPeak, 40U);
    EXPECT_EQ(traffic.UpTotal, 90U);
}

// The spare fields are filled in beforehand to show that TakeReading leaves them alone. Starting
// from 0/0 counters, the deltas equal the readings.
TEST(Traffic, SpareFieldsOfTheSampleAreNeverWritten) {
    test::ScriptedTables tables;
    TKorvaneTraffic traffic(MakeRow(1, 0, 0), {});
    TTrafficSample sample{};
    sample.DownSpare1 = 11;
    sample.DownSpare2 = 12;
    sample.UpSpare1 = 13;
    sample.UpSpare2 = 14;
    traffic.TakeReading(5000, 6000, 7, sample);
    EXPECT_EQ(sample.DownSpare1, 11U);
    EXPECT_EQ(sample.DownSpare2, 12U);
    EXPECT_EQ(sample.UpSpare1, 13U);
    EXPECT_EQ(sample.UpSpare2, 14U);
    EXPECT_EQ(sample.DownDelta, 5000U);
    EXPECT_EQ(sample.UpDelta, 6000U);
}

// dwDescrLen counts a final terminator byte. Length 5 on "eth0\0" gives "eth0", length 4 on
// "ethernet" gives "eth", and lengths 0 and 1 give empty. A length past the 256-byte field is
// clamped to it, and blanks, tabs and NULs are trimmed from both ends.
TEST(Traffic, DescriptionIsTrimmedAndNeverReadPastTheField) {
    test::ScriptedTables tables;
    const struct {
        const char* what;
        std::string bytes; // the description field's content
        std::uint32_t length;
        QString expected;
    } cases[] = {
        {"plain", std::string("eth0\0", 5), 5, QStringLiteral("eth0")},
        {"length 0", "eth0", 0, QString()},
        {"length 1", "eth0", 1, QString()},
        {"blanks, tabs and NULs at both ends", std::string(" \t\0wlan 0\t \0\0", 13), 13,
         QStringLiteral("wlan 0")},
        {"length shorter than the text", "ethernet", 4, QStringLiteral("eth")},
        {"length beyond the field", std::string(256, 'x'), 100000, QString(256, QLatin1Char('x'))},
        {"length just beyond", std::string(256, 'y'), 257, QString(256, QLatin1Char('y'))},
    };
    for (const auto& c : cases) {
        MIB_IFROW row = MakeRow(1, 0, 0);
        // Clears the "eth" that MakeRow wrote, so that only the case's bytes remain.
        std::memset(row.bDescr, 0, sizeof(row.bDescr));
        std::memcpy(row.bDescr, c.bytes.data(), std::min<std::size_t>(c.bytes.size(), 256));
        row.dwDescrLen = c.length;
        TKorvaneTraffic traffic(row, {});
        EXPECT_EQ(traffic.Description, c.expected) << c.what;
    }
}

TEST(Traffic, IdentityFromTheRowAndTheAddressTable) {
    test::ScriptedTables tables;
    // Sorted by address, as the platform answers: index 2 holds two.
    tables.addresses.rows = {test::MakeAddress(10, 0, 0, 7, 2), test::MakeAddress(10, 0, 0, 9, 3),
                             test::MakeAddress(192, 168, 0, 1, 2)};
    MIB_IFROW row = MakeRow(2, 111, 222, "  eth1  ", platform::IF_TYPE_ETHERNET_CSMACD, 1000000000);
    // MakeRow filled six bytes with 0x10*i + 2. Clamped to eight, the last two bytes are the zeros
    // of the row.
    row.dwPhysAddrLen = 60; // malformed: clamped to the eight bytes
    TKorvaneTraffic* announced = nullptr;
    QString announcedDescription;
    // The callback runs during construction and gets the object's own address with the description
    // already trimmed.
    TKorvaneTraffic traffic(row, [&](TKorvaneTraffic* t) {
        announced = t;
        announcedDescription = t->Description;
    });
    EXPECT_EQ(announced, &traffic);
    EXPECT_EQ(announcedDescription, QStringLiteral("eth1"));
    EXPECT_EQ(traffic.Index, 2U);
    EXPECT_EQ(traffic.IPAddress, QStringLiteral(" 10.  0.  0.  7"));
    EXPECT_EQ(traffic.MACAddress, QStringLiteral("02-12-22-32-42-52-00-00"));
    EXPECT_EQ(traffic.Speed, 1000000000U);
    EXPECT_EQ(traffic.DownLast, 111U);
    EXPECT_EQ(traffic.UpLast, 222U);
    EXPECT_EQ(traffic.DownDelta | traffic.DownTotal | traffic.DownPeak, 0U);
    EXPECT_EQ(traffic.DownCount + traffic.UpCount, 0);

    // Index 4 has no row in the address table.
    TKorvaneTraffic without(MakeRow(4, 0, 0), {});
    EXPECT_TRUE(without.IPAddress.isEmpty());

    // Only the next table call is refused. The name still has to be built, with an empty address.
    tables.addresses.forcedAnswers = {platform::ERROR_NOT_SUPPORTED};
    TKorvaneTraffic refused(MakeRow(2, 0, 0), {});
    EXPECT_TRUE(refused.IPAddress.isEmpty());
}

} // namespace
} // namespace kz
