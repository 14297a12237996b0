// The exported counters fed by the real monitor over scripted tables: each
// byte counted once, never going down across a counter reset, an index given
// to a new interface or an interface made again under a new index; the
// uplinks as an info; and the per-program counters bounded to the hour's
// largest programs without a byte moving between series.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "EngineKorvaneNetMonitor.h"
#include "ExportedMetrics.h"
#include "ScriptedTables.h"

namespace kz::exporter {
namespace {

using platform::MIB_IFROW;
using test::MakeRow;

// Every sample line of a 0.0.4 text, "name{labels}" -> value; fails the
// test on a line that is neither a sample nor HELP/TYPE. (Read by hand:
// std::regex trips GCC 12's uninitialized-use warning under the sanitizers.)
std::map<std::string, std::uint64_t> Samples(const std::string& text) {
    std::map<std::string, std::uint64_t> samples;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0)
            continue;
        const auto space = line.rfind(' ');
        const std::string series = line.substr(0, space == std::string::npos ? 0 : space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        const auto brace = series.find('{');
        const std::string name = series.substr(0, brace);
        const bool ok =
            !name.empty() &&
            std::all_of(name.begin(), name.end(),
                        [](char c) { return std::islower(c) || c == '_'; }) &&
            (brace == std::string::npos || series.back() == '}') && !value.empty() &&
            std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(c); });
        EXPECT_TRUE(ok) << line;
        if (ok)
            samples[series] = std::stoull(value);
    }
    return samples;
}

class InterfaceCountersTest : public ::testing::Test {
protected:
    InterfaceCountersTest() {
        monitor.OnUpdate = [this](const TTrafficSample& s) {
            metrics.Interfaces.AddTick(monitor);
            sums.push_back(s);
        };
        monitor.Clock = [this] { return now += std::chrono::seconds(1); };
    }
    // One tick over these rows; then every series must be at least what it
    // was before (a counter never goes down), and the sum must be the sum of
    // the interfaces.
    std::map<std::string, std::uint64_t> Tick(std::vector<MIB_IFROW> rows) {
        tables.interfaces.rows = std::move(rows);
        monitor.Poll();
        const std::string text = metrics.Render(TExpositionFormat::Text004);
        auto samples = Samples(text);
        for (const auto& [series, value] : last) {
            if (series.rfind("korvane_zivav_uplink_info", 0) == 0)
                continue;
            EXPECT_TRUE(samples.count(series)) << series << " vanished";
            EXPECT_GE(samples[series], value) << series << " went down";
        }
        for (const char* direction : {"receive", "transmit"}) {
            const std::string prefix = std::string("korvane_zivav_") + direction + "_bytes_total";
            std::uint64_t parts = 0;
            for (const auto& [series, value] : samples)
                if (series.rfind(prefix, 0) == 0 && series != prefix + "{interface=\"all\"}")
                    parts += value;
            EXPECT_EQ(samples[prefix + "{interface=\"all\"}"], parts) << direction;
        }
        // HELP and TYPE once per family.
        for (const char* family :
             {"korvane_zivav_receive_bytes_total", "korvane_zivav_transmit_bytes_total",
              "korvane_zivav_uplink_info"})
            for (const char* kind : {"# HELP ", "# TYPE "}) {
                const std::string tag = std::string(kind) + family + " ";
                std::size_t count = 0;
                for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
                    ++count;
                EXPECT_EQ(count, 1U) << tag;
            }
        last = samples;
        return samples;
    }
    static MIB_IFROW Instance(MIB_IFROW row, std::uint32_t instance) {
        row.dwInstance = instance;
        return row;
    }
    static std::string Down(const std::string& interface) {
        return "korvane_zivav_receive_bytes_total{interface=\"" + interface + "\"}";
    }
    static std::string Up(const std::string& interface) {
        return "korvane_zivav_transmit_bytes_total{interface=\"" + interface + "\"}";
    }

    std::chrono::steady_clock::time_point now{std::chrono::hours(3)};
    test::ScriptedTables tables;
    TKorvaneNetMonitor monitor;
    TExportedMetrics metrics;
    std::vector<TTrafficSample> sums;
    std::map<std::string, std::uint64_t> last;
};

TEST_F(InterfaceCountersTest, CounterResetAndNewInterfaceOnAnIndexNeverGoDown) {
    // eth0 counts on; its counter falls (a driver reset: the delta is 0, not
    // a wrap); then index 2 is given to a new interface whose counter starts
    // afresh (its delta is the new counter itself).
    Tick({MakeRow(2, 1000, 100, "eth0")});
    auto s = Tick({MakeRow(2, 1500, 160, "eth0")});
    EXPECT_EQ(s[Down("eth0")], 500U);
    EXPECT_EQ(s[Up("eth0")], 60U);
    s = Tick({MakeRow(2, 200, 10, "eth0")});
    EXPECT_EQ(s[Down("eth0")], 500U);
    s = Tick({MakeRow(2, 900, 30, "eth0")});
    EXPECT_EQ(s[Down("eth0")], 1200U);
    EXPECT_EQ(s[Up("eth0")], 80U);
    s = Tick({Instance(MakeRow(2, 300, 40, "eth0"), 7)});
    EXPECT_EQ(s[Down("eth0")], 1500U);
    EXPECT_EQ(s[Up("eth0")], 120U);
    // Every byte the monitor's sum delivered, and no other.
    std::uint64_t down = 0;
    for (const auto& sample : sums)
        down += sample.DownDelta;
    EXPECT_EQ(s[Down("all")], down);
}

TEST_F(InterfaceCountersTest, InterfaceMadeAgainUnderANewIndexContinuesItsSeries) {
    Tick({MakeRow(1, 0, 0, "lo", platform::IF_TYPE_SOFTWARE_LOOPBACK), MakeRow(5, 100, 0, "wg0")});
    auto s = Tick(
        {MakeRow(1, 99, 99, "lo", platform::IF_TYPE_SOFTWARE_LOOPBACK), MakeRow(5, 400, 0, "wg0")});
    EXPECT_EQ(s[Down("wg0")], 300U);
    EXPECT_FALSE(s.count(Down("lo"))) << "loopback is never summed";
    // wg0 goes; wg0 comes back as index 9: met at this tick, counted from the next.
    Tick({MakeRow(1, 99, 99, "lo", platform::IF_TYPE_SOFTWARE_LOOPBACK)});
    s = Tick(
        {MakeRow(1, 99, 99, "lo", platform::IF_TYPE_SOFTWARE_LOOPBACK), MakeRow(9, 50, 0, "wg0")});
    EXPECT_EQ(s[Down("wg0")], 300U);
    s = Tick(
        {MakeRow(1, 99, 99, "lo", platform::IF_TYPE_SOFTWARE_LOOPBACK), MakeRow(9, 80, 5, "wg0")});
    EXPECT_EQ(s[Down("wg0")], 330U);
    EXPECT_EQ(s[Up("wg0")], 5U);
    EXPECT_EQ(s[Down("all")], 330U);
}

TEST_F(InterfaceCountersTest, UplinksAloneAreCountedAndNamedWithTheirFamily) {
    // eth0 carries the IPv4 default route of the lowest metric and wlan0 the
    // IPv6 one; the bridge's bytes (docker0) are not the uplink's.
    tables.routes = {{AF_INET, 1, 100}, {AF_INET, 2, 600}, {AF_INET6, 2, 50}, {AF_INET6, 1, 90}};
    const auto rows = [](std::uint64_t n) {
        return std::vector<MIB_IFROW>{MakeRow(1, n, n, "eth0"), MakeRow(2, 2 * n, n, "wlan0"),
                                      MakeRow(3, 5 * n, n, "docker0")};
    };
    Tick(rows(10));
    auto s = Tick(rows(20));
    EXPECT_EQ(s[Down("eth0")], 10U);
    EXPECT_EQ(s[Down("wlan0")], 20U);
    EXPECT_FALSE(s.count(Down("docker0")));
    EXPECT_EQ(s[Down("all")], 30U);
    EXPECT_EQ(s["korvane_zivav_uplink_info{interface=\"eth0\",family=\"inet\"}"], 1U);
    EXPECT_EQ(s["korvane_zivav_uplink_info{interface=\"wlan0\",family=\"inet6\"}"], 1U);
    EXPECT_EQ(std::count_if(
                  s.begin(), s.end(),
                  [](const auto& p) { return p.first.rfind("korvane_zivav_uplink_info", 0) == 0; }),
              2);
    // The IPv6 route moves to eth0: the info follows, the counters stay.
    tables.routes = {{AF_INET, 1, 100}, {AF_INET6, 1, 10}};
    s = Tick(rows(30));
    EXPECT_EQ(s[Down("wlan0")], 20U);
    EXPECT_EQ(s[Down("eth0")], 20U);
    EXPECT_FALSE(s.count("korvane_zivav_uplink_info{interface=\"wlan0\",family=\"inet6\"}"));
    EXPECT_EQ(s["korvane_zivav_uplink_info{interface=\"eth0\",family=\"inet6\"}"], 1U);
    // Without a default route no interface is named an uplink.
    tables.routes.clear();
    s = Tick(rows(40));
    EXPECT_FALSE(std::any_of(s.begin(), s.end(), [](const auto& p) {
        return p.first.rfind("korvane_zivav_uplink_info", 0) == 0;
    }));
    EXPECT_FALSE(metrics.Render(TExpositionFormat::Text004).find("program") != std::string::npos)
        << "no program families before a per-program tick";
}

TProgramUse Use(const std::string& key, std::uint64_t down, std::uint64_t up,
                TProgramKind kind = TProgramKind::Process) {
    TProgramUse use;
    use.Key = key;
    use.Name = key;
    use.Kind = kind;
    use.DownBytes = down;
    use.UpBytes = up;
    return use;
}

// Feeds ticks through the counters; checks after each that the counters
// together grew by exactly the tick's bytes and that none went down, not even
// one that left the text and came back (its value then is compared with the
// last one shown). Returns the counters by label.
struct Feeder {
    TProgramCounters counters;
    std::map<std::string, TProgramCounters::TTotals> seen;

    std::map<std::string, TProgramCounters::TTotals> operator()(const TProgramTick& tick) {
        counters.AddTick(tick);
        std::map<std::string, TProgramCounters::TTotals> after;
        std::uint64_t grownDown = 0, grownUp = 0, tickDown = 0, tickUp = 0;
        for (const auto& [key, totals] : counters.Counters()) {
            after[key] = totals;
            const auto old = seen.count(key) ? seen[key] : TProgramCounters::TTotals{};
            EXPECT_GE(totals.Down, old.Down) << key;
            EXPECT_GE(totals.Up, old.Up) << key;
            grownDown += totals.Down - std::min(totals.Down, old.Down);
            grownUp += totals.Up - std::min(totals.Up, old.Up);
            seen[key] = totals;
        }
        for (const auto& row : tick.Rows) {
            tickDown += row.DownBytes;
            tickUp += row.UpBytes;
        }
        EXPECT_EQ(grownDown, tickDown);
        EXPECT_EQ(grownUp, tickUp);
        return after;
    }
};

TEST(ProgramCounters, TheHoursLargestTwentyHaveSeriesTheRestIsOther) {
    Feeder Feed;
    TProgramCounters& counters = Feed.counters;
    TProgramTick tick;
    // p01 .. p25, p25 the largest; each moves down 100*n, up n.
    for (int n = 1; n <= 25; ++n)
        tick.Rows.push_back(
            Use("p" + std::string(n < 10 ? "0" : "") + std::to_string(n), 100 * n, n));
    tick.Rows.push_back(Use("other-users", 1, 0, TProgramKind::OtherUsers));
    tick.Rows.push_back(Use("unattributed", 2, 3, TProgramKind::Unattributed));
    auto c = Feed(tick);
    // 20 programs, other-users, unattributed and other.
    EXPECT_EQ(c.size(), 23U);
    for (const char* small : {"p01", "p02", "p03", "p04", "p05"})
        EXPECT_FALSE(c.count(small)) << small;
    EXPECT_EQ(c["p06"].Down, 600U);
    EXPECT_EQ(c["p25"].Up, 25U);
    EXPECT_EQ(c["other"].Down, 100U * (1 + 2 + 3 + 4 + 5));
    EXPECT_EQ(c["other-users"].Down, 1U);
    EXPECT_EQ(c["unattributed"].Up, 3U);

    // p01 grows large: it enters the twenty from the tick it does so, p06
    // leaves; neither series takes the other's past bytes.
    TProgramTick big;
    big.Rows = {Use("p01", 100000, 0), Use("p06", 7, 0)};
    c = Feed(big);
    EXPECT_EQ(c["p01"].Down, 100000U);
    EXPECT_FALSE(c.count("p06")) << "p06 left the twenty";
    EXPECT_EQ(c["other"].Down, 100U * 15 + 7);
    // p06 comes back on top: its series goes on from its 600.
    big.Rows = {Use("p06", 200000, 0)};
    c = Feed(big);
    EXPECT_EQ(c["p06"].Down, 200600U);
    EXPECT_EQ(c.size(), 23U);

    // The rendered families name the labels and nothing else.
    std::vector<TMetricFamily> families;
    counters.AppendFamilies(families);
    ASSERT_EQ(families.size(), 2U);
    EXPECT_EQ(families[0].Name, "korvane_zivav_program_receive_bytes");
    EXPECT_EQ(families[1].Name, "korvane_zivav_program_transmit_bytes");
    EXPECT_EQ(families[0].Samples.size(), c.size());
}

TEST(ProgramCounters, AProgramQuietForAnHourIsForgottenTheFixedRowsStay) {
    Feeder Feed;
    TProgramCounters& counters = Feed.counters;
    TProgramTick first;
    first.Rows = {Use("/usr/bin/curl", 5000, 50),
                  Use("unattributed", 0, 0, TProgramKind::Unattributed)};
    Feed(first);
    TProgramTick quiet;
    quiet.Rows = {Use("firefox-esr.desktop", 10, 1),
                  Use("unattributed", 1, 0, TProgramKind::Unattributed)};
    // Still there after 59 minutes.
    for (int i = 1; i < 59 * 60; ++i)
        counters.AddTick(quiet);
    auto names = counters.Counters();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const auto& p) { return p.first == "/usr/bin/curl"; }));
    for (int i = 0; i < 2 * 60 + 1; ++i)
        counters.AddTick(quiet);
    names = counters.Counters();
    EXPECT_FALSE(std::any_of(names.begin(), names.end(),
                             [](const auto& p) { return p.first == "/usr/bin/curl"; }));
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const auto& p) { return p.first == "unattributed"; }));
    EXPECT_EQ(counters.Remembered(), 2U);
}

TEST(ProgramCounters, ManyShortLivedProgramsKeepTheLabelSetBounded) {
    TProgramCounters counters;
    // Every tick a new program, more than any before it: two hours of
    // compiler runs, say. The text never names more than the twenty; the
    // memory holds only those of the last hour.
    std::size_t most = 0;
    for (int i = 0; i < 2 * 3600; ++i) {
        TProgramTick tick;
        tick.Rows = {Use("/tmp/cc" + std::to_string(i), static_cast<std::uint64_t>(i) + 1, 0)};
        counters.AddTick(tick);
        most = std::max(most, counters.Counters().size());
    }
    EXPECT_LE(counters.Remembered(), 3600U + 60U);
    EXPECT_EQ(most, 21U);
}

} // namespace
} // namespace kz::exporter
