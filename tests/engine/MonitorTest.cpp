// The monitor's ticks over scripted tables: counters, announcements, the
// chosen or summed sample, and the timer around a tick.

#include <chrono>
#include <stdexcept>
#include <utility>

#include <QSize>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "ApplicationErrors.h"
#include "EngineKorvaneNetMonitor.h"
#include "ScriptedTables.h"

namespace kz {
namespace {

using platform::IF_TYPE_SOFTWARE_LOOPBACK;
using test::MakeRow;

// Fixture that wires one monitor to the scripted tables and to a clock it controls, and records
// each announced index and each delivered sample so tests can compare them whole. The hooks
// capture this, so they read chosen and now at call time; a change to either between ticks is seen
// by the next Poll.
class MonitorTest : public ::testing::Test {
protected:
    MonitorTest() {
        monitor.ChosenInterface = [this] { return chosen; };
        monitor.OnNewInterface = [this](TKorvaneTraffic* t) { announced.push_back(t->Index); };
        monitor.OnUpdate = [this](const TTrafficSample& s) { samples.push_back(s); };
        // The monitor reads only the fixture's time point, so each interval is exactly what the
        // test advanced and never wall time.
        monitor.Clock = [this] { return now; };
    }
    void Choose(std::int32_t index) { chosen = index; }
    // Sets the table to these rows and runs one tick, a second after the
    // previous one.
    void Tick(std::vector<MIB_IFROW> rows, std::chrono::milliseconds after = Second) {
        tables.interfaces.rows = std::move(rows);
        // The clock moves before Poll, so that poll measures the full step as its interval.
        now += after;
        monitor.Poll();
    }
    // Builds the sample expected from a summed reading. Only the two deltas and the interval are
    // set and every other field stays zero, so comparing whole samples also checks that peaks,
    // octet counters and speed stay zero when no single interface is chosen.
    static TTrafficSample Summed(std::uint64_t down, std::uint64_t up,
                                 std::uint64_t intervalMs = 1000) {
        TTrafficSample s{};
        s.DownDelta = down;
        s.UpDelta = up;
        s.IntervalMs = intervalMs;
        return s;
    }
    // Same row with a new instance stamp, which the reset cases use to mark an index as
    // re-created.
    static MIB_IFROW Recreated(MIB_IFROW row, std::uint32_t instance) {
        row.dwInstance = instance;
        return row;
    }

    static constexpr std::chrono::milliseconds Second{1000};
    std::chrono::steady_clock::time_point now{std::chrono::hours(5)};

    test::ScriptedTables tables;
    // The interface the meter's settings would choose; every monitor here
    // is told it.
    std::int32_t chosen = -1;
    TKorvaneNetMonitor monitor;
    std::vector<std::uint32_t> announced;
    std::vector<TTrafficSample> samples;
};

// The first tick has no earlier reading, so the interfaces are announced in row order (7, 2, 9,
// not sorted) and the one sample is all zeros. FindTraffic looks up by index: it returns the
// pointer Traffics holds for 2, and nullptr for 3, which no row has.
TEST_F(MonitorTest, FirstTickAnnouncesEveryInterfaceInTableOrderAndDeliversZero) {
    Tick({MakeRow(7, 100, 10), MakeRow(2, 50, 5), MakeRow(9, 1, 1)});
    EXPECT_EQ(announced, (std::vector<std::uint32_t>{7, 2, 9}));
    ASSERT_EQ(monitor.Traffics().size(), 3U);
    EXPECT_EQ(monitor.Traffics()[0]->Index, 7U);
    EXPECT_EQ(monitor.FindTraffic(2), monitor.Traffics()[1].get());
    EXPECT_EQ(monitor.FindTraffic(3), nullptr);
    ASSERT_EQ(samples.size(), 1U);
    EXPECT_EQ(samples[0], TTrafficSample{});
}

// Each case uses a fresh monitor so readings from an earlier case can't leak in. A choice of -1
// sums both interfaces (100+50 down, 10+0 up). Choosing 2 gives B's own reading. Choosing index 3,
// which no row has, or any other negative value gives the zero summed sample.
TEST_F(MonitorTest, ChoiceDecidesTheSample) {
    // A: +100 down, +10 up; B: +50 down, +0 up since the previous tick.
    const std::vector<MIB_IFROW> before = {MakeRow(1, 1000, 500, "a", 6, 10),
                                           MakeRow(2, 2000, 700, "b", 6, 20)};
    const std::vector<MIB_IFROW> after = {MakeRow(1, 1100, 510, "a", 6, 10),
                                          MakeRow(2, 2050, 700, "b", 6, 20)};
    // A chosen interface's sample carries its own fields: the 50-byte step, a peak of 50 after a
    // single delta, its current counters 2050 and 700, and the 20 given to MakeRow as its speed.
    TTrafficSample chosenB{};
    chosenB.IntervalMs = 1000;
    chosenB.DownDelta = 50;
    chosenB.DownPeak = 50;
    chosenB.DownOctets = 2050;
    chosenB.UpOctets = 700;
    chosenB.Speed = 20;
    const struct {
        std::int32_t choice;
        TTrafficSample expected;
    } cases[] = {
        {-1, Summed(150, 10)},     {2, chosenB}, {3, Summed(0, 0)}, {-2, Summed(0, 0)},
        {INT32_MIN, Summed(0, 0)},
    };
    for (const auto& c : cases) {
        TKorvaneNetMonitor fresh;
        fresh.OnUpdate = [this](const TTrafficSample& s) { samples.push_back(s); };
        fresh.Clock = [this] { return now; };
        fresh.ChosenInterface = [this] { return chosen; };
        Choose(c.choice);
        samples.clear();
        tables.interfaces.rows = before;
        fresh.Poll();
        tables.interfaces.rows = after;
        now += Second;
        fresh.Poll();
        // Two samples per case show that the first poll also delivers one.
        ASSERT_EQ(samples.size(), 2U) << c.choice; // delivered even when nothing matches
        EXPECT_EQ(samples[1], c.expected) << c.choice;
    }
}

TEST_F(MonitorTest, IndexAtOrAbove2To31NeverMatchesAChoice) {
    Tick({MakeRow(0x80000001U, 0, 0)});
    // 0x80000001 becomes a negative int32 here. The 100 bytes moved on the only interface are then
    // not counted, just as for any other negative choice.
    Choose(static_cast<std::int32_t>(0x80000001U)); // negative: selects nothing
    Tick({MakeRow(0x80000001U, 100, 0)});
    EXPECT_EQ(samples.back(), Summed(0, 0));
}

// Interface 1 keeps moving while interface 2 appears, leaves and comes back.
TEST_F(MonitorTest, InterfacesComingAndGoing) {
    Tick({MakeRow(1, 0, 0)});
    // B appears: announced in the tick that first sees it, adds nothing yet.
    Tick({MakeRow(1, 10, 1), MakeRow(2, 5000, 6000)});
    EXPECT_EQ(announced, (std::vector<std::uint32_t>{1, 2}));
    // B's first reading (5000, 6000) only sets its baseline, so the sum is interface 1's 10 and 1
    // alone.
    EXPECT_EQ(samples.back(), Summed(10, 1));
    Tick({MakeRow(1, 20, 2), MakeRow(2, 5100, 6200)});
    // Both deltas are summed: 10+100 down, 1+200 up.
    EXPECT_EQ(samples.back(), Summed(110, 201));
    // B leaves: out of the sum at once, its counter stays.
    Tick({MakeRow(1, 30, 3)});
    EXPECT_EQ(samples.back(), Summed(10, 1));
    EXPECT_EQ(monitor.Traffics().size(), 2U);
    ASSERT_NE(monitor.FindTraffic(2), nullptr);
    // The kept counter still holds 5100, its last reading before it left.
    EXPECT_EQ(monitor.FindTraffic(2)->DownLast, 5100U);
    // B returns: the first delta spans the whole absence, no new counter.
    Tick({MakeRow(1, 30, 3), MakeRow(2, 5400, 6200)});
    // 5400-5100 = 300, counted in the first tick after the gap while interface 1 moved 0. The
    // returning index is not announced again.
    EXPECT_EQ(samples.back(), Summed(300, 0));
    EXPECT_EQ(announced.size(), 2U);
}

TEST_F(MonitorTest, RefusedTableDeliversNoSampleAndTouchesNoCounter) {
    Tick({MakeRow(1, 0, 0)});
    // The next table query is refused.
    tables.interfaces.forcedAnswers = {platform::ERROR_NOT_SUPPORTED};
    Tick({MakeRow(1, 500, 0)});
    // The refused tick delivers no sample and leaves DownLast at 0, although the row now reads
    // 500.
    EXPECT_EQ(samples.size(), 1U);
    EXPECT_EQ(monitor.FindTraffic(1)->DownLast, 0U);
    // The delta spans both ticks, and so does the interval.
    Tick({MakeRow(1, 500, 0)});
    // The next good tick measures 500-0 against the last reading it used. That reading is two
    // seconds back, hence 2000 ms.
    EXPECT_EQ(samples.back(), Summed(500, 0, 2000));
}

TEST_F(MonitorTest, SummedDeltasPass2To32) {
    Tick({MakeRow(1, 0, 0), MakeRow(2, 0, 0)});
    // 0xC0000000 + 0x50000000 = 0x110000000, which is past 32 bits. The expected value shows the
    // sum does not wrap.
    Tick({MakeRow(1, 0xC0000000U, 0), MakeRow(2, 0x50000000U, 0)});
    EXPECT_EQ(samples.back(), Summed(0x110000000ULL, 0));
}

// In each case interface 1 starts at 1000 in and 2000 out, and interface 2 adds 10 and 1. Counters
// that fall while the instance stays the same add nothing for interface 1. A new instance counts
// its counters whole, as bytes since re-creation: 5000+10 and 7000+1. This also holds when both
// counters fell (300+10, 50+1) and when only one fell (300+10, 2500+1).
TEST_F(MonitorTest, ResetsGiveTheBytesSinceReCreationOrNothing) {
    const struct {
        const char* what;
        MIB_IFROW second;        // interface 1 after 1000 in, 2000 out
        TTrafficSample expected; // interface 2 adds 10 and 1
    } cases[] = {
        {"counters went down", MakeRow(1, 300, 50), Summed(10, 1)},
        {"index re-created", Recreated(MakeRow(1, 5000, 7000), 9), Summed(5010, 7001)},
        {"re-created, counters went down", Recreated(MakeRow(1, 300, 50), 9), Summed(310, 51)},
        {"re-created, one counter went down", Recreated(MakeRow(1, 300, 2500), 9),
         Summed(310, 2501)},
    };
    for (const auto& c : cases) {
        TKorvaneNetMonitor fresh;
        fresh.OnUpdate = [this](const TTrafficSample& s) { samples.push_back(s); };
        fresh.Clock = [this] { return now; };
        fresh.ChosenInterface = [this] { return chosen; };
        tables.interfaces.rows = {MakeRow(1, 1000, 2000), MakeRow(2, 0, 0)};
        fresh.Poll();
        tables.interfaces.rows = {c.second, MakeRow(2, 10, 1)};
        now += Second;
        fresh.Poll();
        EXPECT_EQ(samples.back(), c.expected) << c.what;
        // The next reading goes on from the new counters.
        MIB_IFROW third = c.second;
        // Only the in counter moves, by 4. The next sample is (4, 0), which shows the baseline
        // moved to the counters read after the reset.
        third.dwInOctets += 4;
        tables.interfaces.rows = {third, MakeRow(2, 10, 1)};
        now += Second;
        fresh.Poll();
        EXPECT_EQ(samples.back(), Summed(4, 0)) << c.what;
    }
}

// The interval is the microseconds the clock moved, rounded to whole milliseconds. 1000.499 ms
// gives 1000, 999.5 ms rounds half up to 1000, and 0.2 ms gives 1, because the interval is never 0
// after the first tick.
TEST_F(MonitorTest, EachSampleCarriesTheIntervalItCovers) {
    Tick({MakeRow(1, 0, 0)});
    EXPECT_EQ(samples.back().IntervalMs, 0U); // no earlier reading
    const struct {
        std::chrono::microseconds after;
        std::uint64_t intervalMs;
    } cases[] = {{std::chrono::milliseconds(500), 500},
                 {std::chrono::milliseconds(1000), 1000},
                 {std::chrono::milliseconds(5000), 5000},
                 {std::chrono::microseconds(1000499), 1000},
                 {std::chrono::microseconds(999500), 1000},
                 {std::chrono::microseconds(200), 1}}; // never 0 after the first
    std::uint64_t in = 0;
    for (const auto& c : cases) {
        in += 1000;
        tables.interfaces.rows = {MakeRow(1, in, 0)};
        now += c.after;
        monitor.Poll();
        EXPECT_EQ(samples.back().IntervalMs, c.intervalMs) << c.after.count();
        EXPECT_EQ(samples.back().DownDelta, 1000U) << c.after.count(); // raw, not scaled
    }
}

// The loopback row's 9000 bytes stay out of the summed 40 and 4, yet its own DownTotal still
// reaches 9000. Once it is chosen, its 100-byte step is delivered.
TEST_F(MonitorTest, LoopbackStaysOutOfTheSumButCanBeChosen) {
    Tick({MakeRow(1, 0, 0, "lo", IF_TYPE_SOFTWARE_LOOPBACK), MakeRow(2, 0, 0)});
    Tick({MakeRow(1, 9000, 9000, "lo", IF_TYPE_SOFTWARE_LOOPBACK), MakeRow(2, 40, 4)});
    EXPECT_EQ(samples.back(), Summed(40, 4));
    EXPECT_EQ(monitor.FindTraffic(1)->DownTotal, 9000U); // still counted
    Choose(1);
    Tick({MakeRow(1, 9100, 9000, "lo", IF_TYPE_SOFTWARE_LOOPBACK), MakeRow(2, 40, 4)});
    EXPECT_EQ(samples.back().DownDelta, 100U);
}

TEST_F(MonitorTest, AllInterfacesCountsEachByteOnce) {
    // Interface i moves 2^i bytes down per tick, so the sum names the
    // interfaces it counted.
    const auto rows = [](std::uint64_t tick) {
        // Seven interfaces. Index 1 is loopback. Only index 6 gets a master, index 5, which makes
        // it the bridge's port.
        const std::pair<std::uint32_t, std::uint32_t> kinds[] = {
            {1, IF_TYPE_SOFTWARE_LOOPBACK},         {2, platform::IF_TYPE_ETHERNET_CSMACD},
            {3, platform::IF_TYPE_IEEE80211},       {4, platform::IF_TYPE_TUNNEL},
            {5, platform::IF_TYPE_ETHERNET_CSMACD}, // a bridge
            {6, platform::IF_TYPE_ETHERNET_CSMACD}, // its port
            {7, platform::IF_TYPE_ETHERNET_CSMACD}, // a veth end
        };
        std::vector<MIB_IFROW> list;
        for (const auto& [index, type] : kinds) {
            // tick << index steps interface i by 2^i between ticks: 2^i at tick 1, 2^(i+1) at tick
            // 2.
            list.push_back(MakeRow(index, tick << index, 0, "if", type));
            list.back().dwMasterIndex = index == 6 ? 5 : 0;
        }
        return list;
    };
    // Each interface adds a distinct bit, so this sum is the delta expected when exactly these
    // interfaces are counted.
    const auto bits = [](std::initializer_list<int> indexes) {
        std::uint64_t sum = 0;
        for (const int i : indexes)
            sum |= 1ULL << i;
        return sum;
    };
    // The cases show which interfaces are summed when default routes exist. The interface with the
    // lower metric is counted (4 at metric 50 rather than 2 at 600). Equal-metric next hops are
    // all counted. An IPv6 route adds its own interface, and one interface carrying both families
    // counts once. With no routes, every interface is summed except loopback and the port that has
    // a master.
    const struct {
        const char* what;
        std::vector<platform::DefaultRoute> routes;
        std::uint64_t down;
    } cases[] = {
        {"IPv4 default route on one", {{AF_INET, 2, 100}}, bits({2})},
        {"IPv4 and IPv6 on two", {{AF_INET, 2, 100}, {AF_INET6, 3, 1024}}, bits({2, 3})},
        {"both families on one", {{AF_INET, 2, 100}, {AF_INET6, 2, 100}}, bits({2})},
        {"tunnel below the carrier's metric", {{AF_INET, 2, 600}, {AF_INET, 4, 50}}, bits({4})},
        {"multipath next hops", {{AF_INET, 2, 100}, {AF_INET, 3, 100}}, bits({2, 3})},
        {"on the bridge", {{AF_INET, 5, 0}}, bits({5})},
        {"none: loopback and the bridge's port left out", {}, bits({2, 3, 4, 5, 7})},
    };
    for (const auto& c : cases) {
        TKorvaneNetMonitor fresh;
        fresh.OnUpdate = [this](const TTrafficSample& s) { samples.push_back(s); };
        fresh.Clock = [this] { return now; };
        fresh.ChosenInterface = [this] { return chosen; };
        // The routes are set before the first poll, so both polls see the same routes.
        tables.routes = c.routes;
        tables.interfaces.rows = rows(1);
        fresh.Poll();
        tables.interfaces.rows = rows(2);
        now += Second;
        fresh.Poll();
        EXPECT_EQ(samples.back().DownDelta, c.down) << c.what;
        // A single interface chosen is counted as it is.
        Choose(6);
        tables.interfaces.rows = rows(3);
        now += Second;
        fresh.Poll();
        EXPECT_EQ(samples.back().DownDelta, 1U << 6) << c.what;
        // Back to summing before the next case.
        Choose(-1);
    }
    // Routes that change between ticks change the sum at the next tick.
    tables.routes = {{AF_INET, 3, 0}};
    Tick(rows(1));
    Tick(rows(2));
    EXPECT_EQ(samples.back().DownDelta, bits({3}));
    tables.routes.clear();
    Tick(rows(3));
    EXPECT_EQ(samples.back().DownDelta, bits({2, 3, 4, 5, 7}));
}

TEST_F(MonitorTest, CounterAbsentForSixtyTicksIsDroppedUnlessChosen) {
    std::vector<std::uint32_t> gone;
    // Captured by reference. gone outlives every tick in this test.
    monitor.OnInterfaceGone = [&](TKorvaneTraffic* t) { gone.push_back(t->Index); };
    Tick({MakeRow(1, 0, 0), MakeRow(2, 0, 0), MakeRow(3, 0, 0)});
    Choose(3);
    // Ticks 1 through 59 are 59 ticks without 2 and 3.
    for (int tick = 1; tick < 60; ++tick)
        Tick({MakeRow(1, 0, 0)});
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(monitor.Traffics().size(), 3U);
    Tick({MakeRow(1, 0, 0)}); // the sixtieth tick without 2 and 3
    EXPECT_EQ(gone, std::vector<std::uint32_t>{2});
    EXPECT_EQ(monitor.FindTraffic(2), nullptr);
    ASSERT_EQ(monitor.Traffics().size(), 2U);
    EXPECT_NE(monitor.FindTraffic(3), nullptr); // the chosen one stays

    // Index 2 comes back: a new counter, announced again, from its new counters.
    Tick({MakeRow(1, 0, 0), MakeRow(2, 700, 0)});
    EXPECT_EQ(announced, (std::vector<std::uint32_t>{1, 2, 3, 2}));
    // No longer chosen, 3 goes at the next tick.
    Choose(-1);
    Tick({MakeRow(1, 0, 0), MakeRow(2, 750, 0)});
    EXPECT_EQ(samples.back(), Summed(50, 0));
    EXPECT_EQ(gone, (std::vector<std::uint32_t>{2, 3}));
    // A refused table is no tick of absence.
    Tick({MakeRow(1, 0, 0)});
    for (int tick = 0; tick < 100; ++tick) {
        tables.interfaces.forcedAnswers = {platform::ERROR_NOT_SUPPORTED};
        Tick({});
    }
    EXPECT_EQ(monitor.Traffics().size(), 2U);
}

TEST_F(MonitorTest, RenamesAndAddressChangesAreFollowed) {
    std::vector<QString> changes;
    // Records description and address as text, so one entry shows which of the two changed.
    monitor.OnInterfaceChange = [&](TKorvaneTraffic* t) {
        changes.push_back(t->Description + QLatin1Char('/') + t->IPAddress);
    };
    Tick({MakeRow(1, 0, 0, "eth0"), MakeRow(2, 0, 0, "wlan0")});
    EXPECT_TRUE(monitor.FindTraffic(1)->IPAddress.isEmpty());
    // Renamed: the platform gives the row a new identity stamp.
    MIB_IFROW renamed = MakeRow(1, 10, 0, "lan0");
    // The rename comes with a new identity stamp on the row.
    renamed.dwIdentity = 7;
    Tick({renamed, MakeRow(2, 0, 0, "wlan0")});
    EXPECT_EQ(monitor.FindTraffic(1)->Description, QStringLiteral("lan0"));
    EXPECT_EQ(changes, std::vector<QString>{QStringLiteral("lan0/")});
    // An address that arrives later (a lease), then a second one sorted before.
    tables.addresses.rows = {test::MakeAddress(192, 168, 1, 20, 2)};
    Tick({renamed, MakeRow(2, 0, 0, "wlan0")});
    EXPECT_EQ(monitor.FindTraffic(2)->IPAddress, QStringLiteral("192.168.  1. 20"));
    // With two addresses for index 2, the one listed first becomes the shown address.
    tables.addresses.rows = {test::MakeAddress(10, 0, 0, 5, 2),
                             test::MakeAddress(192, 168, 1, 20, 2)};
    Tick({renamed, MakeRow(2, 0, 0, "wlan0")});
    EXPECT_EQ(monitor.FindTraffic(2)->IPAddress, QStringLiteral(" 10.  0.  0.  5"));
    // With no address left, IPAddrToText is empty and the change is reported as "wlan0/".
    tables.addresses.rows.clear();
    Tick({renamed, MakeRow(2, 0, 0, "wlan0")});
    EXPECT_EQ(changes, (std::vector<QString>{
                           QStringLiteral("lan0/"), QStringLiteral("wlan0/192.168.  1. 20"),
                           QStringLiteral("wlan0/ 10.  0.  0.  5"), QStringLiteral("wlan0/")}));
    // Nothing changed: nothing announced.
    Tick({renamed, MakeRow(2, 0, 0, "wlan0")});
    EXPECT_EQ(changes.size(), 4U);
}

// A change handler polls again over a table of 100 rows instead of 1. The nested poll creates the
// 100 counters, and the outer poll still finishes with the chosen interface's reading.
TEST_F(MonitorTest, TickNestedInAChangeHandlerOverALongerTable) {
    Choose(1);
    Tick({MakeRow(1, 0, 0, "eth0")});
    bool nested = false;
    monitor.OnInterfaceChange = [&](TKorvaneTraffic*) {
        // std::exchange lets only the first change nest. Events raised inside the nested poll
        // return at once.
        if (std::exchange(nested, true))
            return;
        std::vector<MIB_IFROW> longer;
        for (std::uint32_t i = 1; i <= 100; ++i)
            longer.push_back(MakeRow(i, 0, 0));
        tables.interfaces.rows = longer; // the position lists grow under the outer tick
        monitor.Poll();
    };
    MIB_IFROW renamed = MakeRow(1, 70, 0, "lan0");
    renamed.dwIdentity = 3;
    Tick({renamed});
    ASSERT_TRUE(nested);
    EXPECT_EQ(monitor.Traffics().size(), 100U);
    // The outer tick still delivered the chosen interface's reading.
    EXPECT_EQ(samples.back().DownOctets, 70U);
}

// The choice is read at every tick. Summed, the deltas are 10+20. After Choose(2), only 2's step,
// 22-20 = 2, and its counter 22 are delivered.
TEST_F(MonitorTest, ChoiceChangedBetweenTicksTakesEffectAtTheNextTick) {
    Tick({MakeRow(1, 0, 0), MakeRow(2, 0, 0)});
    Tick({MakeRow(1, 10, 0), MakeRow(2, 20, 0)});
    EXPECT_EQ(samples.back().DownDelta, 30U);
    Choose(2);
    Tick({MakeRow(1, 11, 0), MakeRow(2, 22, 0)});
    EXPECT_EQ(samples.back().DownDelta, 2U);
    EXPECT_EQ(samples.back().DownOctets, 22U);
}

TEST_F(MonitorTest, ActiveClearedInsideAHandlerDoesNotStopTheTicks) {
    tables.interfaces.rows = {MakeRow(1, 0, 0)};
    // Activating starts the poll timer at 1000 ms with precise timing.
    monitor.SetActive(true);
    EXPECT_EQ(monitor.PollTimer().interval(), 1000);
    EXPECT_EQ(monitor.PollTimer().timerType(), Qt::PreciseTimer);
    // The first poll meets index 1 for the first time, so this handler runs inside TimerElapsed.
    monitor.OnNewInterface = [this](TKorvaneTraffic*) { monitor.SetActive(false); };
    monitor.TimerElapsed();
    // Clearing Active from a handler changes only the flag. The timer keeps running.
    EXPECT_FALSE(monitor.Active());
    EXPECT_TRUE(monitor.PollTimer().isActive());

    // The same holds when the flag is cleared from the sample handler.
    monitor.OnUpdate = [this](const TTrafficSample&) { monitor.SetActive(false); };
    monitor.SetActive(true);
    monitor.TimerElapsed();
    EXPECT_TRUE(monitor.PollTimer().isActive());

    // Cleared between ticks, it stops them (even though it already reads false).
    monitor.SetActive(false);
    // Between ticks, SetActive(false) stops the timer even though Active already reads false, so
    // the call is not skipped for an unchanged flag.
    EXPECT_FALSE(monitor.PollTimer().isActive());
}

// An exception thrown from OnUpdate inside TimerElapsed goes to the application's exception
// handler with its message. The timer stops while Active stays true, and SetActive(true) starts it
// again.
TEST_F(MonitorTest, FailureEscapingATickIsReportedAndStopsTheTimer) {
    std::vector<std::string> reported;
    const ExceptionHandler previous =
        SetApplicationExceptionHandler([&](const std::string& m) { reported.push_back(m); });
    tables.interfaces.rows = {MakeRow(1, 0, 0)};
    monitor.OnUpdate = [](const TTrafficSample&) { throw std::runtime_error("display gone"); };
    monitor.SetActive(true);
    monitor.TimerElapsed();
    // The previous handler is put back before any ASSERT can return early, so later tests never
    // see this one.
    SetApplicationExceptionHandler(previous);
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_NE(reported[0].find("display gone"), std::string::npos);
    EXPECT_FALSE(monitor.PollTimer().isActive());
    EXPECT_TRUE(monitor.Active());
    monitor.SetActive(true);
    EXPECT_TRUE(monitor.PollTimer().isActive());
}

// With null hooks, polling still runs and the counter still adds up: DownTotal reaches 5.
TEST_F(MonitorTest, UnsetHandlersAreNotCalled) {
    monitor.OnNewInterface = nullptr;
    monitor.OnUpdate = nullptr;
    Tick({MakeRow(1, 0, 0)});
    Tick({MakeRow(1, 5, 0)});
    EXPECT_EQ(monitor.FindTraffic(1)->DownTotal, 5U);
}

TEST_F(MonitorTest, ThousandsOfInterfacesAreEachCountedOnce) {
    std::vector<MIB_IFROW> rows;
    for (std::uint32_t i = 1; i <= 3000; ++i)
        rows.push_back(MakeRow(i * 7, i, 0));
    Tick(rows);
    for (auto& row : rows)
        row.dwInOctets += 2;
    Tick(rows);
    EXPECT_EQ(monitor.Traffics().size(), 3000U);
    // 3000 interfaces each step 2, and 6000 shows none counted twice or missed. FindTraffic also
    // finds index 8638 among them.
    EXPECT_EQ(samples.back().DownDelta, 6000U);
    EXPECT_EQ(monitor.FindTraffic(7 * 1234)->Index, 7U * 1234);
}

} // namespace
} // namespace kz
