// Snapshots of the tables through the size protocol, and the text forms of
// addresses and byte counts.

#include <QLocale>
#include <gtest/gtest.h>

#include "NetFunctions.h"
#include "ScriptedTables.h"

namespace kz {
namespace {

using platform::ERROR_INSUFFICIENT_BUFFER;
using platform::ERROR_NOT_SUPPORTED;
using platform::NO_ERROR;
using test::MakeRow;

// Sets the default locale for one scope and restores the earlier one. saved is constructed before
// the constructor body runs, so it holds the default that was in force before.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved); }

private:
    QLocale saved;
};

// One value and its expected text in the English (US) and German locales.
struct FormatCase {
    std::uint64_t bytes;
    const char* english;
    const char* german;
};

// Rungs of 1024: B, KB, MB, GB, TB, with two decimals rounded half up, for example 1152/1024 =
// 1.125 → 1.13. The rung is picked before rounding, so 1048575 stays at 1,024.00 KB. TB is the top
// rung, so UINT64_MAX shows as 16,777,216.00 TB.
TEST(FormatBytes, PicksTheRungAndRoundsHalfUpInTheUsersLocale) {
    const FormatCase cases[] = {
        {0, "0.00 B", "0,00 B"},
        {1023, "1,023.00 B", "1.023,00 B"},
        {1024, "1.00 KB", "1,00 KB"},
        {1152, "1.13 KB", "1,13 KB"},            // 1.125 exactly: half up
        {1034, "1.01 KB", "1,01 KB"},            // 1.009765625 rounds down
        {1029, "1.00 KB", "1,00 KB"},            // 1.0048828125 rounds down
        {1048575, "1,024.00 KB", "1.024,00 KB"}, // stays in KB
        {1048576, "1.00 MB", "1,00 MB"},
        {1179648, "1.13 MB", "1,13 MB"}, // 1.125 MB
        {1073741823, "1,024.00 MB", "1.024,00 MB"},
        {1073741824, "1.00 GB", "1,00 GB"},
        {1207959552, "1.13 GB", "1,13 GB"}, // 1.125 GB
        {4294967295U, "4.00 GB", "4,00 GB"},
        {4294967296ULL, "4.00 GB", "4,00 GB"},
        {1099511627775ULL, "1,024.00 GB", "1.024,00 GB"}, // stays in GB
        {1099511627776ULL, "1.00 TB", "1,00 TB"},
        {1236950581248ULL, "1.13 TB", "1,13 TB"}, // 1.125 TB
        {UINT64_MAX, "16,777,216.00 TB", "16.777.216,00 TB"},
    };
    {
        // Each guard resets the default at the end of its block, so the German cases start clean.
        LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const FormatCase& c : cases)
            EXPECT_EQ(FormatBytes(c.bytes), QString::fromUtf8(c.english)) << c.bytes;
    }
    {
        LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
        for (const FormatCase& c : cases)
            EXPECT_EQ(FormatBytes(c.bytes), QString::fromUtf8(c.german)) << c.bytes;
    }
}

TEST(FormatBytes, GroupsEveryThreeDigitsEvenWhereTheLocaleOmitsGroups) {
    // The C locale leaves group separators out of its own number texts; the
    // pattern groups by threes regardless.
    LocaleGuard c(QLocale::c());
    EXPECT_EQ(FormatBytes(1023), QStringLiteral("1,023.00 B"));
}

// Steps of 1000, with the unit picked after rounding. 999995 would round to 1,000.00 kbit, so it
// becomes 1.00 Mbit. Tbit has no unit above it, so 999995000000000 stays at 1,000.00 Tbit.
TEST(FormatBits, StepsOfAThousandRoundedHalfUpLikeBytesNeverAThousandOfAUnit) {
    const FormatCase cases[] = {
        {0, "0.00 bit", "0,00 bit"},
        {999, "999.00 bit", "999,00 bit"},
        {1000, "1.00 kbit", "1,00 kbit"},
        {1005, "1.01 kbit", "1,01 kbit"}, // 1.005 exactly: half up
        {1004, "1.00 kbit", "1,00 kbit"},
        {999994, "999.99 kbit", "999,99 kbit"},
        {999995, "1.00 Mbit", "1,00 Mbit"}, // would round up to 1,000.00 kbit
        {999999, "1.00 Mbit", "1,00 Mbit"},
        {1000000, "1.00 Mbit", "1,00 Mbit"},
        {1005000, "1.01 Mbit", "1,01 Mbit"},
        {999994999, "999.99 Mbit", "999,99 Mbit"},
        {999995000, "1.00 Gbit", "1,00 Gbit"},
        {1000000000, "1.00 Gbit", "1,00 Gbit"},
        {999994999999ULL, "999.99 Gbit", "999,99 Gbit"},
        {999999999999ULL, "1.00 Tbit", "1,00 Tbit"},
        {999994999999999ULL, "999.99 Tbit", "999,99 Tbit"},
        {999995000000000ULL, "1,000.00 Tbit", "1.000,00 Tbit"}, // no larger unit
        {1000000000000ULL, "1.00 Tbit", "1,00 Tbit"},
        {UINT64_MAX, "18,446,744.07 Tbit", "18.446.744,07 Tbit"},
    };
    {
        LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const FormatCase& c : cases)
            EXPECT_EQ(FormatBits(c.bytes), QString::fromUtf8(c.english)) << c.bytes;
    }
    {
        LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
        for (const FormatCase& c : cases)
            EXPECT_EQ(FormatBits(c.bytes), QString::fromUtf8(c.german)) << c.bytes;
    }
}

// A rate in either unit: bits are eight times the bytes, saturated.
TEST(FormatRate, BytesOrEightTimesAsManyBits) {
    LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    // 125 B/s is 1000 bit/s, shown as 1.00 kbit/s. Past UINT64_MAX/8 bytes, the bit count
    // saturates, so the last three cases show the same bit text.
    const struct {
        std::uint64_t bytesPerSecond;
        const char* bytes;
        const char* bits;
    } cases[] = {
        {0, "0.00 B/s", "0.00 bit/s"},
        {124, "124.00 B/s", "992.00 bit/s"},
        {125, "125.00 B/s", "1.00 kbit/s"},
        {124999, "122.07 KB/s", "999.99 kbit/s"},
        {125000, "122.07 KB/s", "1.00 Mbit/s"},
        {125625, "122.68 KB/s", "1.01 Mbit/s"}, // 1.005 Mbit/s: half up
        {124999999, "119.21 MB/s", "1.00 Gbit/s"},
        {125000000, "119.21 MB/s", "1.00 Gbit/s"},
        {UINT64_MAX / 8, "2,097,152.00 TB/s", "18,446,744.07 Tbit/s"},
        {UINT64_MAX / 8 + 1, "2,097,152.00 TB/s", "18,446,744.07 Tbit/s"}, // saturated
        {UINT64_MAX, "16,777,216.00 TB/s", "18,446,744.07 Tbit/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRate(c.bytesPerSecond, TRateUnit::Bytes), QString::fromUtf8(c.bytes))
            << c.bytesPerSecond;
        EXPECT_EQ(FormatRate(c.bytesPerSecond, TRateUnit::Bits), QString::fromUtf8(c.bits))
            << c.bytesPerSecond;
    }
}

// The rate is bytes × 1000 / intervalMs, rounded half up: 1050000 × 1000 / 951 = 1104100.95 gives
// 1104101. An interval of 0 is treated as one second. A result past UINT64_MAX saturates, and 2^40
// × 1000 / 4 shows no loss when the product fits.
TEST(BytesPerSecond, ScalesByTheMeasuredIntervalRoundingHalfUp) {
    const struct {
        std::uint64_t bytes, intervalMs, rate;
    } cases[] = {
        {1000, 500, 2000},
        {1000, 1000, 1000},
        {5779842, 5000, 1155968}, // a stall of five seconds: the average
        {1050000, 951, 1104101},  // 1,104,100.95
        {1, 2000, 1},             // 0.5
        {1, 3000, 0},             // 0.33
        {3, 2000, 2},             // 1.5
        {777, 0, 777},            // not measured: one second
        {0, 1, 0},
        {UINT64_MAX, 1000, UINT64_MAX},
        {UINT64_MAX, 1, UINT64_MAX}, // saturated
        {UINT64_MAX / 1000 + 1, 1, UINT64_MAX},
        {1ULL << 40, 4, 274877906944000ULL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesPerSecond(c.bytes, c.intervalMs), c.rate)
            << c.bytes << " / " << c.intervalMs;
}

// The low byte comes first: 0x0100000A reads 10.0.0.1. Each octet is right-aligned in three
// characters, so the text is always 15 long.
TEST(IPAddrToText, EveryOctetTakesThreeCharacters) {
    const struct {
        std::uint32_t address;
        const char* text;
    } cases[] = {
        {0, "  0.  0.  0.  0"},
        {0xFFFFFFFF, "255.255.255.255"},
        {0x0100000A, " 10.  0.  0.  1"},
        {0x0102A8C0, "192.168.  2.  1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IPAddrToText(c.address), QString::fromLatin1(c.text));
        EXPECT_EQ(IPAddrToText(c.address).size(), 15);
    }
}

// Length 0 gives six zero bytes whatever the data holds. Any other length prints that many bytes,
// capped at eight.
TEST(PhysAddrToText, HyphenatedUpperCaseHexOfTheValidBytes) {
    const std::uint8_t zeros[8] = {};
    const std::uint8_t mac[8] = {0x02, 0xfc, 0x0a, 0xb4, 0x44, 0xa0, 0x3e, 0xff};
    EXPECT_EQ(PhysAddrToText(zeros, 0), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(PhysAddrToText(mac, 0), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(PhysAddrToText(zeros, 6), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(PhysAddrToText(mac, 6), QStringLiteral("02-FC-0A-B4-44-A0"));
    EXPECT_EQ(PhysAddrToText(mac, 1), QStringLiteral("02"));
    EXPECT_EQ(PhysAddrToText(mac, 8), QStringLiteral("02-FC-0A-B4-44-A0-3E-FF"));
    // A malformed length never reads past the eight bytes.
    EXPECT_EQ(PhysAddrToText(mac, 4000000000U), QStringLiteral("02-FC-0A-B4-44-A0-3E-FF"));
}

// Each row is copied byte for byte, in table order, over two calls: one asks for the size, one
// fills.
TEST(Snapshot, CopiesEveryRowInTableOrder) {
    test::ScriptedTables tables;
    tables.interfaces.rows = {MakeRow(7, 1, 2), MakeRow(3, 4, 5), MakeRow(9, 6, 7)};
    TMIBIfArray rows;
    GetMibIfArray(rows);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].dwIndex, 7U);
    EXPECT_EQ(rows[1].dwIndex, 3U);
    EXPECT_EQ(rows[2].dwInOctets, 6U);
    EXPECT_EQ(std::memcmp(&rows[1], &tables.interfaces.rows[1], sizeof(MIB_IFROW)), 0);
    EXPECT_EQ(tables.interfaces.calls, 2);
}

// Each failure leaves a fresh array empty without a retry: a refused size query, a size query
// answered with success, a refused fill, a table that grows between the two calls, and a table
// without rows.
TEST(Snapshot, ProtocolFailuresLeaveTheArrayAsItWas) {
    const struct {
        const char* what;
        std::deque<std::uint32_t> answers;
        bool grows;
        bool empty;
        int calls;
    } cases[] = {
        {"size query refused", {ERROR_NOT_SUPPORTED}, false, false, 1},
        {"size query answers success", {NO_ERROR}, false, false, 1},
        {"second call refused", {ERROR_INSUFFICIENT_BUFFER, ERROR_NOT_SUPPORTED}, false, false, 2},
        {"table grew before the fill", {}, true, false, 2},
        {"table without rows", {}, false, true, 2},
    };
    for (const auto& c : cases) {
        test::ScriptedTables tables;
        if (!c.empty)
            tables.interfaces.rows = {MakeRow(1, 10, 20)};
        tables.interfaces.forcedAnswers = c.answers;
        if (c.grows)
            tables.interfaces.growBeforeFill = {MakeRow(2, 0, 0)};
        TMIBIfArray rows;
        GetMibIfArray(rows);
        EXPECT_TRUE(rows.empty()) << c.what;
        EXPECT_EQ(tables.interfaces.calls, c.calls) << c.what; // no retry
    }
}

// The table claims 1000 rows but the buffer holds two, so only two are kept.
TEST(Snapshot, RowCountBeyondTheBufferIsNotBelieved) {
    test::ScriptedTables tables;
    tables.interfaces.rows = {MakeRow(1, 10, 20), MakeRow(2, 30, 40)};
    tables.interfaces.claimedCount = 1000;
    TMIBIfArray rows;
    GetMibIfArray(rows);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1].dwIndex, 2U);
}

TEST(Snapshot, RefilledArrayKeepsItsBlockAndTheProtocol) {
    test::ScriptedTables tables;
    tables.interfaces.rows = {MakeRow(1, 10, 20), MakeRow(2, 30, 40), MakeRow(3, 50, 60)};
    TMIBIfArray rows;
    GetMibIfArray(rows);
    ASSERT_EQ(rows.size(), 3U);
    // Kept so the refill can be checked against the same storage block.
    const MIB_IFROW* block = rows.data();

    // Cleared and refilled with fewer rows: the same block, only the new rows.
    tables.interfaces.rows = {MakeRow(5, 1, 2)};
    rows.clear();
    GetMibIfArray(rows);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows.data(), block);
    EXPECT_EQ(rows[0].dwIndex, 5U);

    // The block has room for the grown table, yet the fill is given only
    // the size the platform asked for, so a table that grew is refused.
    tables.interfaces.growBeforeFill = {MakeRow(6, 0, 0)};
    rows.clear();
    GetMibIfArray(rows);
    EXPECT_TRUE(rows.empty());

    // An array that holds rows keeps them when the platform refuses the
    // fill, and takes the new rows when it does not.
    GetMibIfArray(rows);
    ASSERT_EQ(rows.size(), 2U);
    // The fill is refused, so the two rows already held stay as they were.
    tables.interfaces.forcedAnswers = {ERROR_INSUFFICIENT_BUFFER, ERROR_NOT_SUPPORTED};
    GetMibIfArray(rows);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1].dwIndex, 6U);
    tables.interfaces.rows = {MakeRow(8, 1, 2)};
    // A good fill replaces the held rows with the single new row, without the array being cleared
    // first.
    GetMibIfArray(rows);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].dwIndex, 8U);
}

// Each address row keeps both its interface index and its address.
TEST(Snapshot, AddressTableCopiesRowsWhole) {
    test::ScriptedTables tables;
    tables.addresses.rows = {test::MakeAddress(10, 0, 0, 1, 4),
                             test::MakeAddress(192, 168, 1, 1, 2)};
    TMibIPAddrArray rows;
    GetMibIPAddrArray(rows);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].dwIndex, 4U);
    EXPECT_EQ(IPAddrToText(rows[1].dwAddr), QStringLiteral("192.168.  1.  1"));
}

TEST(Snapshot, ThousandsOfRows) {
    test::ScriptedTables tables;
    for (std::uint32_t i = 1; i <= 4096; ++i)
        tables.interfaces.rows.push_back(MakeRow(i, i * 3, i * 5));
    TMIBIfArray rows;
    GetMibIfArray(rows);
    // 4096 rows all arrive, and the last one keeps its own values.
    ASSERT_EQ(rows.size(), 4096U);
    EXPECT_EQ(rows[4095].dwIndex, 4096U);
    EXPECT_EQ(rows[4095].dwOutOctets, 4096U * 5);
}

} // namespace
} // namespace kz
