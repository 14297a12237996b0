// Ticks of the monitor over scripted tables recorded into the history: the
// sum, the interfaces it counts and the watched one; nothing else.

#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "EngineKorvaneNetMonitor.h"
#include "HistoryRecorder.h"
#include "ScriptedTables.h"
#include "TrafficHistory.h"

namespace kz {
namespace {

using test::MakeRow;

class HistoryRecorderTest : public ::testing::Test {
protected:
    HistoryRecorderTest() : history(QString()), recorder(monitor, history) {
        monitor.ChosenInterface = [this] { return chosen; };
        history.Clock = [] { return std::int64_t{1765540800}; };
        monitor.OnUpdate = [this](const TTrafficSample& sample) {
            samples.push_back(sample);
            recorder.Record(sample, chosen);
        };
        // eth0 carries the default route; lo, a container's veth and a
        // bridge port are not counted by the sum.
        tables.routes = {{AF_INET, 2, 100}};
    }
    // Rows after n ticks: eth0 moves 1000 down and 100 up per tick, lo 7,
    // the veth 50 each way.
    static std::vector<platform::MIB_IFROW> Rows(std::uint64_t n) {
        return {MakeRow(1, 7 * n, 7 * n, "lo", platform::IF_TYPE_SOFTWARE_LOOPBACK),
                MakeRow(2, 1000 * n, 100 * n, "eth0"), MakeRow(9, 50 * n, 50 * n, "veth1a2b")};
    }
    void Tick(std::vector<platform::MIB_IFROW> rows) {
        tables.interfaces.rows = std::move(rows);
        monitor.Poll();
    }
    THistoryTotal Today(const char* name) const {
        return history.DailyTotals(QString::fromLatin1(name), 1).back();
    }

    test::ScriptedTables tables;
    // The interface the meter's settings would choose.
    std::int32_t chosen = -1;
    TKorvaneNetMonitor monitor;
    TTrafficHistory history;
    THistoryRecorder recorder;
    std::vector<TTrafficSample> samples;
};

TEST_F(HistoryRecorderTest, RecordsTheSumItsInterfacesAndTheWatchedOne) {
    const struct {
        std::int32_t chosen;
        QStringList recorded;
        std::uint64_t vethDown;
    } cases[] = {
        {-1, {QStringLiteral("all"), QStringLiteral("eth0")}, 0},
        {9, {QStringLiteral("all"), QStringLiteral("eth0"), QStringLiteral("veth1a2b")}, 150},
        {2, {QStringLiteral("all"), QStringLiteral("eth0")}, 0},
    };
    for (const auto& c : cases) {
        TKorvaneNetMonitor fresh;
        fresh.ChosenInterface = [this] { return chosen; };
        TTrafficHistory own{QString()};
        own.Clock = history.Clock;
        THistoryRecorder record(fresh, own);
        fresh.OnUpdate = [&](const TTrafficSample& sample) { record.Record(sample, c.chosen); };
        chosen = c.chosen;
        for (std::uint64_t n = 0; n < 4; ++n) {
            tables.interfaces.rows = Rows(n);
            fresh.Poll();
        }
        EXPECT_EQ(own.Interfaces(), c.recorded) << c.chosen;
        // Three ticks with deltas (the first only meets the interfaces).
        const auto today = [&](const char* name) {
            return own.DailyTotals(QString::fromLatin1(name), 1).back();
        };
        EXPECT_EQ(today("all").Down, 3000U) << c.chosen;
        EXPECT_EQ(today("all").Up, 300U) << c.chosen;
        EXPECT_EQ(today("eth0").Down, 3000U) << c.chosen;
        EXPECT_EQ(today("veth1a2b").Down, c.vethDown) << c.chosen;
        EXPECT_EQ(today("lo").Down, 0U) << c.chosen;
    }
}

TEST_F(HistoryRecorderTest, TheSumIsTheMonitorsSumTickByTick) {
    tables.routes.clear(); // every interface but loopback and bridge ports
    std::uint64_t summed = 0;
    for (std::uint64_t n = 0; n < 5; ++n) {
        auto rows = Rows(n * n);
        rows.push_back(MakeRow(3, 11 * n, 0, "br0"));
        rows.push_back(MakeRow(4, 13 * n, 0, "vethport"));
        rows.back().dwMasterIndex = 3;
        Tick(rows);
        summed += samples.back().DownDelta;
    }
    EXPECT_GT(summed, 0U);
    EXPECT_EQ(Today("all").Down, summed);
    EXPECT_EQ(Today("br0").Down, 44U);
    EXPECT_EQ(Today("vethport").Down, 0U);
    EXPECT_EQ(Today("lo").Down, 0U);
}

TEST_F(HistoryRecorderTest, AResetCounterAddsWhatTheEngineGivesNeverAWrap) {
    Tick(Rows(0));
    Tick(Rows(4)); // 4000 down on eth0
    // eth0's counter starts again from a lower value: an unknown start, so
    // the tick adds nothing; the next adds from there.
    auto reset = Rows(5);
    reset[1].dwInOctets = 10;
    reset[1].dwOutOctets = 1;
    Tick(reset);
    EXPECT_EQ(samples.back().DownDelta, 0U);
    EXPECT_EQ(Today("eth0").Down, 4000U);
    auto after = reset;
    after[1].dwInOctets = 510;
    after[1].dwOutOctets = 51;
    Tick(after);
    EXPECT_EQ(Today("eth0"), (THistoryTotal{Today("eth0").Period, 4500, 450}));
    EXPECT_EQ(Today("all").Down, 4500U);
    // The same index given to a new interface counts its counter since it
    // was made.
    auto recreated = after;
    recreated[1].dwInstance = 1;
    recreated[1].dwInOctets = 70;
    recreated[1].dwOutOctets = 7;
    Tick(recreated);
    EXPECT_EQ(Today("eth0").Down, 4570U);
}

// With no default route the sum counts every interface, containers' too.
// An interface gets rows of its own only once it has lived a while (or was
// there at the start, or is watched); until then its bytes are held, and
// one that goes before leaves no name behind. The sum has every byte.
TEST_F(HistoryRecorderTest, ShortLivedInterfacesLeaveNoNameButCountInTheSum) {
    constexpr int settled = THistoryRecorder::SettledTicks;
    const struct {
        const char* what;
        int bornAt; // the tick at which veth0 appears (0: at the start)
        int lives;  // ticks it lives
        std::int32_t chosen;
        bool recorded; // a name of its own in the history
    } cases[] = {
        {"there at the start", 0, 5, -1, true},
        {"one tick", 2, 1, -1, false},
        {"a minute", 2, 60, -1, false},
        // Its first tick only meets its counters: then SettledTicks counted.
        {"one tick short of settling", 2, settled, -1, false},
        {"settled", 2, settled + 1, -1, true},
        {"long-lived", 2, settled + 100, -1, true},
        {"short-lived but watched", 2, 3, 7, true},
    };
    tables.routes.clear();
    for (const auto& c : cases) {
        TKorvaneNetMonitor fresh;
        TTrafficHistory own{QString()};
        own.Clock = history.Clock;
        THistoryRecorder record(fresh, own);
        std::uint64_t summed = 0;
        fresh.OnUpdate = [&](const TTrafficSample&) { record.Record({}, c.chosen); };
        const int end = c.bornAt + c.lives + 70; // beyond its end, and a forgetting round
        std::uint64_t vethBytes = 0;
        for (int n = 0; n <= end; ++n) {
            std::vector<platform::MIB_IFROW> rows = {MakeRow(2, 1000 * n, 100 * n, "eth0")};
            const bool alive = n >= c.bornAt && n < c.bornAt + c.lives;
            // Its counters start at its birth; it moves 3 bytes a tick.
            if (alive)
                rows.push_back(MakeRow(7, 3 * (n - c.bornAt), 0, "veth0"));
            if (alive && n > c.bornAt && n > 0)
                vethBytes += 3;
            tables.interfaces.rows = rows;
            fresh.Poll();
            if (n > 0)
                summed += 1000 + (alive && n > c.bornAt ? 3 : 0);
        }
        const auto today = [&](const char* name) {
            return own.DailyTotals(QString::fromLatin1(name), 1).back();
        };
        EXPECT_EQ(own.Interfaces().contains(QStringLiteral("veth0")), c.recorded) << c.what;
        EXPECT_EQ(today("veth0").Down, c.recorded ? vethBytes : 0U) << c.what;
        EXPECT_EQ(today("all").Down, summed) << c.what;
        EXPECT_EQ(today("eth0").Down, 1000U * end) << c.what;
    }
}

// Two thousand containers, each living a minute, one after another: the
// history names only the interfaces that stayed.
TEST_F(HistoryRecorderTest, ContainerChurnLeavesOnlyTheLastingNames) {
    tables.routes.clear();
    tables.interfaces.rows = {MakeRow(2, 0, 0, "eth0")};
    monitor.Poll();
    std::uint64_t tick = 1;
    std::uint64_t vethTotal = 0;
    for (std::uint32_t container = 0; container < 2000; ++container) {
        for (std::uint64_t t = 0; t < 60; t += 10, ++tick) {
            tables.interfaces.rows = {MakeRow(2, 1000 * tick, 0, "eth0"),
                                      MakeRow(100 + container, 5 * t, 0,
                                              QStringLiteral("veth%1")
                                                  .arg(container, 4, 16, QLatin1Char('0'))
                                                  .toLatin1()
                                                  .constData())};
            monitor.Poll();
            vethTotal += t > 0 ? 50 : 0;
        }
    }
    EXPECT_EQ(history.Interfaces(), (QStringList{QStringLiteral("all"), QStringLiteral("eth0")}));
    EXPECT_EQ(Today("eth0").Down, 1000 * (tick - 1));
    EXPECT_EQ(Today("all").Down, 1000 * (tick - 1) + vethTotal);
}

} // namespace
} // namespace kz
