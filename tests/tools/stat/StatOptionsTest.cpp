// The command line of korvane-zivav-stat.

#include <gtest/gtest.h>
#include <optional>

#include "StatLines.h"
#include "StatOptions.h"

namespace kz::tool {
namespace {

using kz::TTrafficSample;

// Each row gives the arguments, whether they must be accepted, and if so the expected interface
// index, tick count and bytes flag. The empty list shows the defaults: index -1, which
// "--interface=all" also gives, 5 ticks, and no bytes. The rejected rows cover a missing value,
// text where a number belongs, a negative index, 2147483648 (one past the int32 maximum), zero
// ticks, a value given to a flag, an unknown option and a bare positional argument.
TEST(StatOptions, GoodAndBadCommandLines) {
    const struct {
        QStringList arguments;
        bool ok;
        std::int32_t index;
        int ticks;
        bool bytes;
    } cases[] = {
        {{}, true, -1, 5, false},
        {{"-i", "3", "-n", "10"}, true, 3, 10, false},
        {{"--interface=all", "--ticks=2", "--bytes"}, true, -1, 2, true},
        {{"--interface", "0"}, true, 0, 5, false},
        {{"-i"}, false, 0, 0, false},
        {{"-i", "eth0"}, false, 0, 0, false},
        {{"-i", "-1"}, false, 0, 0, false},
        {{"-i", "2147483648"}, false, 0, 0, false},
        {{"-n", "0"}, false, 0, 0, false},
        {{"-n", "x"}, false, 0, 0, false},
        {{"--bytes=1"}, false, 0, 0, false},
        {{"--frobnicate"}, false, 0, 0, false},
        {{"3"}, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        QString error;
        const auto options = ParseStatOptions(c.arguments, error);
        // ASSERT rather than EXPECT, because the lines below dereference options, which has no
        // value when parsing failed.
        ASSERT_EQ(options.has_value(), c.ok) << c.arguments.join(' ').toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            // The reason has to fit on one line, because main prints it after a
            // "korvane-zivav-stat: " prefix and ends it with a single newline.
            EXPECT_FALSE(error.contains(QLatin1Char('\n')));
            continue;
        }
        EXPECT_EQ(options->interfaceIndex, c.index);
        EXPECT_EQ(options->ticks, c.ticks);
        EXPECT_EQ(options->bytes, c.bytes);
    }
    QString error;
    EXPECT_TRUE(ParseStatOptions({"--help"}, error)->help);
    EXPECT_TRUE(ParseStatOptions({"--version"}, error)->version);
    // --json takes no value and cannot be combined with --bytes, though it may be combined with
    // -n.
    EXPECT_TRUE(ParseStatOptions({"--json", "-n", "3"}, error)->json);
    EXPECT_FALSE(ParseStatOptions({"--json", "--bytes"}, error));
    EXPECT_FALSE(ParseStatOptions({"--json=1"}, error));
}

// Parses the arguments and checks that they are taken exactly when ok, with
// a reason when not; the options when taken.
std::optional<StatOptions> ParseExpecting(const QStringList& arguments, bool ok) {
    QString error;
    auto options = ParseStatOptions(arguments, error);
    EXPECT_EQ(options.has_value(), ok) << arguments.join(' ').toStdString();
    if (!options) {
        EXPECT_FALSE(error.isEmpty()) << arguments.join(' ').toStdString();
    }
    // When the case expects a failure, nullopt comes back even if parsing succeeded, so the caller
    // skips the field checks; the EXPECT above has already recorded the mismatch.
    return ok ? options : std::nullopt;
}

// --days defaults to 30 and accepts 1 to 400, so 0 and 401 are rejected. On its own --days is
// rejected and needs a listing such as --totals, and --totals cannot be combined with --bytes.
TEST(StatOptions, TotalsAndTheirDays) {
    const struct {
        QStringList arguments;
        bool ok;
        int days;
        bool json;
    } cases[] = {
        {{"--totals"}, true, 30, false},
        {{"--totals", "--days", "7", "--json"}, true, 7, true},
        {{"--days=400", "--totals"}, true, 400, false},
        {{"--totals", "--days", "0"}, false, 0, false},
        {{"--totals", "--days", "401"}, false, 0, false},
        {{"--totals", "--days", "x"}, false, 0, false},
        {{"--totals", "--days"}, false, 0, false},
        {{"--days", "7"}, false, 0, false},
        {{"--totals", "--bytes"}, false, 0, false},
        {{"--totals=1"}, false, 0, false},
    };
    for (const auto& c : cases) {
        const auto options = ParseExpecting(c.arguments, c.ok);
        if (!options)
            continue;
        EXPECT_TRUE(options->totals);
        EXPECT_EQ(options->days, c.days);
        EXPECT_EQ(options->json, c.json);
    }
    QString error;
    // Without --totals the flag stays false, which is what sends main to live metering.
    EXPECT_FALSE(ParseStatOptions({}, error)->totals);
}

TEST(StatOptions, ServeAddressAndTextfile) {
    const struct {
        QStringList arguments;
        bool ok;
        QString address;
        int port;
        QString textfile;
        int every;
    } cases[] = {
        {{"--serve", "9796"}, true, "127.0.0.1", 9796, "", 10},
        {{"--serve=0"}, true, "127.0.0.1", 0, "", 10},
        {{"--serve", "0.0.0.0:80"}, true, "0.0.0.0", 80, "", 10},
        {{"--serve", "192.168.1.5:"}, true, "192.168.1.5", DefaultPort, "", 10},
        {{"--serve", "[::1]:9000"}, true, "::1", 9000, "", 10},
        {{"--serve", "[::]:"}, true, "::", DefaultPort, "", 10},
        {{"--serve", "65535", "--textfile", "/d", "--every", "3"},
         true,
         "127.0.0.1",
         65535,
         "/d",
         3},
        {{"--textfile=/var/lib/x"}, true, "127.0.0.1", DefaultPort, "/var/lib/x", 10},
        {{"--serve", "65536"}, false, "", 0, "", 0},
        {{"--serve", "-1"}, false, "", 0, "", 0},
        {{"--serve", "http"}, false, "", 0, "", 0},
        {{"--serve", "localhost:9796"}, false, "", 0, "", 0},
        {{"--serve", "1.2.3:9796"}, false, "", 0, "", 0},
        {{"--serve", "[::1]9000"}, false, "", 0, "", 0},
        {{"--serve", "::1:9000"}, false, "", 0, "", 0},
        {{"--serve"}, false, "", 0, "", 0},
        {{"--textfile", ""}, false, "", 0, "", 0},
        {{"--textfile", "/d", "--every", "0"}, false, "", 0, "", 0},
        {{"--every", "5"}, false, "", 0, "", 0},
        {{"--serve", "1", "--totals"}, false, "", 0, "", 0},
        {{"--serve", "1", "--programs", "--live"}, false, "", 0, "", 0},
        {{"--textfile", "/d", "--programs"}, false, "", 0, "", 0},
    };
    for (const auto& c : cases) {
        const auto options = ParseExpecting(c.arguments, c.ok);
        if (!options)
            continue;
        // serve is expected to be true exactly when the arguments mention --serve, so the row with
        // only --textfile checks that serve stays false while the port keeps DefaultPort.
        EXPECT_EQ(options->serve, c.arguments.join(' ').contains("--serve"));
        EXPECT_EQ(options->serveAddress, c.address) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(options->servePort, c.port) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(options->textfileFolder, c.textfile);
        EXPECT_EQ(options->textfileEvery, c.every);
    }
}

// --live goes with --programs, and --programs with nothing that prints
// other numbers; -i, -n and --json keep their meaning.
TEST(StatOptions, LiveProgramTraffic) {
    // --live is accepted only together with --programs, and either may come first. -i, -n and
    // --json work as they do for plain metering, while --bytes, --totals and --days are rejected,
    // as are values given to either flag.
    const struct {
        QStringList arguments;
        bool ok;
        std::int32_t index;
        int ticks;
        bool json;
    } cases[] = {
        {{"--programs", "--live"}, true, -1, 5, false},
        {{"--live", "--programs", "-n", "3", "-i", "2", "--json"}, true, 2, 3, true},
        {{"--programs", "--live", "--interface=all", "--ticks=9"}, true, -1, 9, false},
        {{"--live"}, false, 0, 0, false},
        {{"--live", "-n", "3"}, false, 0, 0, false},
        {{"--programs", "--live", "--bytes"}, false, 0, 0, false},
        {{"--programs", "--live", "--totals"}, false, 0, 0, false},
        {{"--programs", "--live", "--days", "3"}, false, 0, 0, false},
        {{"--programs", "--live=1"}, false, 0, 0, false},
        {{"--programs=yes", "--live"}, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        QString error;
        const auto options = ParseStatOptions(c.arguments, error);
        ASSERT_EQ(options.has_value(), c.ok) << c.arguments.join(' ').toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_TRUE(options->programs && options->live);
        EXPECT_EQ(options->interfaceIndex, c.index);
        EXPECT_EQ(options->ticks, c.ticks);
        EXPECT_EQ(options->json, c.json);
    }
    QString error;
    const auto plain = ParseStatOptions({}, error);
    // Plain arguments set neither flag, so main prints the interface table instead of program
    // rows.
    EXPECT_FALSE(plain->programs || plain->live);
}

// One program's line of a tick; the remainder is named "Unattributed".
TEST(StatLines, AProgramOfATick) {
    TProgramUse use;
    use.Name = "Firefox \"ESR\"";
    use.Kind = TProgramKind::Desktop;
    // 1 << 40 is 1099511627776, which shows the counts are printed in full with no unit or
    // scaling.
    use.DownBytes = 1ULL << 40;
    use.UpBytes = 2;
    EXPECT_EQ(ProgramLine(7, use, true),
              QStringLiteral("{\"tick\": 7, \"program\": \"Firefox \\\"ESR\\\"\", "
                             "\"down_bytes\": 1099511627776, \"up_bytes\": 2}\n"));
    EXPECT_EQ(ProgramLine(7, use, false),
              QStringLiteral("7  Firefox \"ESR\"  down 1099511627776  up 2\n"));
    // The kind alone decides: this long Name never reaches the output, which reads "Unattributed".
    use.Name = "Unattributed (UDP, QUIC, headers, short connections)";
    use.Kind = TProgramKind::Unattributed;
    EXPECT_EQ(ProgramLine(1, use, true),
              QStringLiteral("{\"tick\": 1, \"program\": \"Unattributed\", "
                             "\"down_bytes\": 1099511627776, \"up_bytes\": 2}\n"));
    // OtherUsers is not renamed; its own Name is printed.
    use.Name = "Other users";
    use.Kind = TProgramKind::OtherUsers;
    EXPECT_EQ(ProgramLine(2, use, false),
              QStringLiteral("2  Other users  down 1099511627776  up 2\n"));
}

// --programs alone lists 30 days and accepts --days from 1 up, with 401 rejected. It cannot be
// combined with --totals or --bytes, and --days is rejected once --live is added.
TEST(StatOptions, ProgramsAndTheirDays) {
    const struct {
        QStringList arguments;
        bool ok;
        int days;
        bool json;
    } cases[] = {
        {{"--programs"}, true, 30, false},
        {{"--programs", "--days", "7", "--json"}, true, 7, true},
        {{"--days=1", "--programs"}, true, 1, false},
        {{"--programs", "--days", "401"}, false, 0, false},
        {{"--programs", "--totals"}, false, 0, false},
        {{"--programs", "--bytes"}, false, 0, false},
        {{"--programs=yes"}, false, 0, false},
        {{"--programs", "--live", "--days", "3"}, false, 0, false},
    };
    for (const auto& c : cases) {
        QString error;
        const auto options = ParseStatOptions(c.arguments, error);
        ASSERT_EQ(options.has_value(), c.ok) << c.arguments.join(' ').toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_TRUE(options->programs);
        EXPECT_FALSE(options->totals);
        EXPECT_EQ(options->days, c.days);
        EXPECT_EQ(options->json, c.json);
    }
    QString error;
    // --totals leaves programs false, so the two listings never both run.
    EXPECT_FALSE(ParseStatOptions({"--totals"}, error)->programs);
}

// A program's name is the user's (a desktop file's, an executable's): it
// may hold quotes, backslashes, control characters, non-ASCII and "%1".
TEST(StatLines, AProgramsDay) {
    const struct {
        const char* name;
        const char* json; // the "program" value as written
    } cases[] = {
        {"Firefox ESR", "\"Firefox ESR\""},
        {"say \"hi\"\\now", "\"say \\\"hi\\\"\\\\now\""},
        {"tab\there", "\"tab\\u0009here\""},
        {"Zeichen \u00e4\u00f6 %1 %2", "\"Zeichen \u00e4\u00f6 %1 %2\""},
    };
    for (const auto& c : cases) {
        TProgramTotal total;
        total.Day = QDate(2026, 12, 12);
        total.Name = QString::fromUtf8(c.name);
        total.Down = 1;
        // Up is 2^40, so the test shows that 64-bit counts survive in the up position too.
        total.Up = 1ULL << 40;
        EXPECT_EQ(ProgramDayLine(total, true),
                  QStringLiteral("{\"day\": \"2026-12-12\", \"program\": ") +
                      QString::fromUtf8(c.json) +
                      QStringLiteral(", \"down_bytes\": 1, \"up_bytes\": 1099511627776}\n"))
            << c.name;
        EXPECT_EQ(ProgramDayLine(total, false), QStringLiteral("2026-12-12  ") +
                                                    QString::fromUtf8(c.name) +
                                                    QStringLiteral("  down 1  up 1099511627776\n"))
            << c.name;
    }
}

TEST(StatLines, JsonBytesAndRatesOfASample) {
    // The rates divide by the interval and drop the fraction. 5779842 bytes over 5000 ms is
    // 1155968.4 bytes per second, printed as 1155968. 2^33 bytes is 1717986918.4 per second,
    // printed as 1717986918.
    TTrafficSample sample{};
    sample.DownDelta = 5779842;
    sample.UpDelta = 1ULL << 33;
    sample.IntervalMs = 5000;
    EXPECT_EQ(JsonLine(sample),
              QStringLiteral("{\"interval_ms\": 5000, \"down_bytes\": 5779842, \"up_bytes\": "
                             "8589934592, \"down_rate\": 1155968, \"up_rate\": 1717986918}\n"));
    EXPECT_EQ(BytesLine(sample), QStringLiteral("5779842 8589934592\n"));
    // 1,155,968 and 1,717,986,918 bytes per second, right-aligned in 13.
    EXPECT_EQ(RateLine(sample), QStringLiteral("down       1.10 MB/s  up       1.60 GB/s\n"));
}

TEST(StatLines, ADayOfTotals) {
    // The fields are set in the order Period, Down, Up.
    const THistoryTotal total{QDate(2026, 12, 12), 1ULL << 40, 2};
    EXPECT_EQ(TotalsLine(QStringLiteral("eth0"), total, true),
              QStringLiteral("{\"day\": \"2026-12-12\", \"interface\": \"eth0\", "
                             "\"down_bytes\": 1099511627776, \"up_bytes\": 2}\n"));
    EXPECT_EQ(TotalsLine(QStringLiteral("all"), total, false),
              QStringLiteral("2026-12-12  all  down 1099511627776  up 2\n"));
    // Kernel names may hold quotes and backslashes.
    EXPECT_TRUE(TotalsLine(QStringLiteral("a\"b\\c"), total, true)
                    .contains(QStringLiteral("\"interface\": \"a\\\"b\\\\c\"")));
}

// SpeedText uses the largest decimal unit that divides the speed exactly. 2500000000 is not a
// whole number of Gbit, so it prints in Mbit, and 1234567 falls through to bit/s. PlainAddress
// removes the spaces that pad each octet.
TEST(StatLines, SpeedAndPlainAddress) {
    const struct {
        std::uint64_t bits;
        const char* text;
    } speeds[] = {{0, "-"},
                  {10000000000ULL, "10 Gbit/s"},
                  {100000000, "100 Mbit/s"},
                  {2500000000ULL, "2500 Mbit/s"},
                  {400000000000ULL, "400 Gbit/s"},
                  {1000000000000ULL, "1 Tbit/s"},
                  {56000, "56 kbit/s"},
                  {1234567, "1234567 bit/s"}};
    for (const auto& s : speeds)
        EXPECT_EQ(SpeedText(s.bits), QString::fromLatin1(s.text)) << s.bits;
    EXPECT_EQ(PlainAddress(QStringLiteral(" 10. 77.  0.  1")), QStringLiteral("10.77.0.1"));
    EXPECT_EQ(PlainAddress(QStringLiteral("192.168.100.200")), QStringLiteral("192.168.100.200"));
}

} // namespace
} // namespace kz::tool
