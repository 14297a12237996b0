// The scope timer: both mechanisms, reconfiguration, the hand-over to the
// GUI thread and destruction in its awkward moments. Also run under
// ThreadSanitizer.
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "ApplicationErrors.h"
#include "KorvaneErrors.h"
#include "VrScope.h"
#include "VrThreads.h"

namespace kz {
namespace {

using namespace std::chrono_literals;

// Lets the GUI thread's event loop run for a while (ticks are delivered).
void Spin(std::chrono::milliseconds duration) {
    QTest::qWait(static_cast<int>(duration.count()));
}

bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

// A timer with a tick counter, ttThread unless changed.
struct CountingTimer {
    CountingTimer() {
        timer->SetEnabled(false);
        timer->SetInterval(5);
        timer->SetOnTimer([this](TVrTimer* sender) {
            EXPECT_EQ(sender, timer.get());
            ++ticks;
        });
    }
    std::unique_ptr<TVrTimer> timer = std::make_unique<TVrTimer>();
    std::atomic<int> ticks{0};
};

TEST(VrTimer, DefaultsCreateNothing) {
    TVrTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.SyncEvent());
    EXPECT_EQ(timer.TimerType(), ttThread);
    EXPECT_EQ(timer.Priority(), tpNormal);
    EXPECT_FALSE(timer.OnTimer());
    EXPECT_FALSE(timer.TimerCreated());
}

TEST(VrTimer, ThreadTicksOnTheGuiThread) {
    CountingTimer t;
    std::thread::id tickThread;
    t.timer->SetOnTimer([&](TVrTimer*) {
        tickThread = std::this_thread::get_id();
        ++t.ticks;
    });
    t.timer->SetEnabled(true);
    ASSERT_TRUE(t.timer->TimerCreated());
    EXPECT_FALSE(t.timer->Worker()->Suspended());
    EXPECT_TRUE(SpinUntil([&] { return t.ticks >= 3; }));
    EXPECT_EQ(tickThread, std::this_thread::get_id());
}

TEST(VrTimer, WithoutSyncEventTicksRunOnTheWorker) {
    CountingTimer t;
    std::atomic<bool> onWorker{false};
    const auto gui = std::this_thread::get_id();
    t.timer->SetSyncEvent(false);
    t.timer->SetOnTimer([&](TVrTimer*) {
        onWorker = std::this_thread::get_id() != gui;
        ++t.ticks;
    });
    t.timer->SetEnabled(true);
    // No event loop needed: the worker calls OnTimer itself.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (t.ticks < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(t.ticks, 3);
    EXPECT_TRUE(onWorker);
    t.timer.reset(); // joins while the worker may be inside a tick
}

TEST(VrTimer, IntervalZeroKeepsTheWorkerSuspended) {
    CountingTimer t;
    t.timer->SetInterval(0);
    t.timer->SetEnabled(true);
    ASSERT_TRUE(t.timer->TimerCreated());
    EXPECT_TRUE(t.timer->Worker()->Suspended());
    Spin(60ms);
    EXPECT_EQ(t.ticks, 0);
    t.timer.reset(); // destroying a suspended worker does not hang
}

TEST(VrTimer, UnassignedOnTimerStartsNothingUntilReconfigured) {
    CountingTimer t;
    t.timer->SetOnTimer(nullptr);
    t.timer->SetEnabled(true);
    EXPECT_TRUE(t.timer->Worker()->Suspended());
    t.timer->SetOnTimer([&](TVrTimer*) { ++t.ticks; });
    Spin(60ms);
    EXPECT_EQ(t.ticks, 0); // assigning alone configures nothing
    t.timer->SetInterval(6);
    EXPECT_FALSE(t.timer->Worker()->Suspended());
    EXPECT_TRUE(SpinUntil([&] { return t.ticks >= 2; }));
}

TEST(VrTimer, DisabledTicksAreDroppedAndEnablingResumes) {
    CountingTimer t;
    t.timer->SetEnabled(true);
    EXPECT_TRUE(SpinUntil([&] { return t.ticks >= 1; }));
    t.timer->SetEnabled(false);
    const int atDisable = t.ticks;
    Spin(60ms);
    EXPECT_EQ(t.ticks, atDisable);
    // The worker kept running meanwhile; it was never suspended.
    EXPECT_FALSE(t.timer->Worker()->Suspended());
    t.timer->SetEnabled(true);
    EXPECT_TRUE(SpinUntil([&] { return t.ticks >= atDisable + 2; }));
}

TEST(VrTimer, ChangingTheTypeRebuildsTheMechanism) {
    CountingTimer t;
    t.timer->SetEnabled(true);
    ASSERT_NE(t.timer->Worker(), nullptr);
    t.timer->SetTimerType(ttSystem); // joins the worker, starts an event-loop timer
    EXPECT_EQ(t.timer->Worker(), nullptr);
    ASSERT_NE(t.timer->TimerWindow(), nullptr);
    EXPECT_TRUE(t.timer->TimerWindow()->Running());
    const int before = t.ticks;
    EXPECT_TRUE(SpinUntil([&] { return t.ticks >= before + 2; }));

    // Priority means nothing to an event-loop timer.
    t.timer->SetPriority(tpHigher);
    EXPECT_EQ(t.timer->Priority(), tpHigher);
    EXPECT_TRUE(t.timer->TimerWindow()->Running());

    // While disabled, the old mechanism goes and nothing is built.
    t.timer->SetEnabled(false);
    t.timer->SetTimerType(ttThread);
    EXPECT_FALSE(t.timer->TimerCreated());
    EXPECT_EQ(t.timer->TimerWindow(), nullptr);
    EXPECT_EQ(t.timer->Worker(), nullptr);
}

TEST(VrTimer, RefusedSystemTimerRaises) {
    CountingTimer t;
    t.timer->SetTimerType(ttSystem);
    t.timer->SetInterval(0xFFFFFFFFu); // longer than the event loop takes
    try {
        t.timer->SetEnabled(true);
        FAIL() << "no error";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "No timer resources left.");
    }
    EXPECT_TRUE(t.timer->TimerCreated()); // the hidden object stays
    EXPECT_FALSE(t.timer->TimerWindow()->Running());
}

TEST(VrTimer, ThrowingOnTimerIsReportedAndTicksGoOn) {
    std::vector<std::string> reports;
    const ExceptionHandler previous = SetApplicationExceptionHandler(
        [&](const std::string& message) { reports.push_back(message); });
    for (const TVrTimerType type : {ttThread, ttSystem}) {
        reports.clear();
        CountingTimer t;
        t.timer->SetTimerType(type);
        t.timer->SetOnTimer([&](TVrTimer*) {
            ++t.ticks;
            throw std::runtime_error("tick failed");
        });
        t.timer->SetEnabled(true);
        EXPECT_TRUE(SpinUntil([&] { return t.ticks >= 3; })) << type;
        t.timer.reset();
        ASSERT_GE(reports.size(), 3u) << type;
        EXPECT_EQ(reports.size(), static_cast<std::size_t>(t.ticks.load())); // once per tick
        EXPECT_EQ(reports.front(), "tick failed");
    }
    SetApplicationExceptionHandler(previous);
}

TEST(VrTimer, DestructionWhileATickIsQueuedForTheGuiThread) {
    // The worker has handed a tick over and blocks until the GUI thread runs
    // it; the GUI thread destroys the timer instead. No deadlock, and the
    // queued tick never reaches OnTimer.
    for (int round = 0; round < 20; ++round) {
        CountingTimer t;
        t.timer->SetInterval(1);
        t.timer->SetEnabled(true);
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!t.timer->Worker()->TickQueued() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100us);
        ASSERT_TRUE(t.timer->Worker()->TickQueued());
        t.timer.reset();
        Spin(2ms); // the GUI thread now sees the notifier, finds nothing to run
        EXPECT_EQ(t.ticks, 0);
    }
}

TEST(VrTimer, TickMayDestroyOrRebuildItsOwnTimer) {
    {
        CountingTimer t;
        t.timer->SetOnTimer([&](TVrTimer*) {
            ++t.ticks;
            t.timer.reset(); // from inside the hand-over
        });
        t.timer->SetEnabled(true);
        EXPECT_TRUE(SpinUntil([&] { return t.timer == nullptr; }));
        Spin(20ms);
        EXPECT_EQ(t.ticks, 1);
    }
    {
        CountingTimer t;
        t.timer->SetOnTimer([&](TVrTimer* sender) {
            ++t.ticks;
            sender->SetTimerType(sender->TimerType() == ttThread ? ttSystem : ttThread);
        });
        t.timer->SetEnabled(true);
        EXPECT_TRUE(SpinUntil([&] { return t.ticks >= 4; }));
    }
}

TEST(VrTimer, NoTicksOnceTheApplicationIsQuitting) {
    CountingTimer t;
    SetApplicationTerminating(true);
    t.timer->SetEnabled(true);
    Spin(60ms);
    EXPECT_EQ(t.ticks, 0);
    SetApplicationTerminating(false);
    EXPECT_TRUE(SpinUntil([&] { return t.ticks >= 1; }));
}

TEST(VrTimer, ActiveScopeTicksAndStopsOnDestruction) {
    auto scope = std::make_unique<TVrScope>();
    scope->Channels().Add();
    scope->SetMinValue(-3);
    scope->SetInterval(5);
    EXPECT_FALSE(scope->ScopeTimer().TimerCreated());
    scope->SetActive(true);
    EXPECT_TRUE(scope->ScopeTimer().Enabled());
    EXPECT_TRUE(SpinUntil([&] { return scope->Channels()[0]->History().Count() >= 3; }));
    EXPECT_EQ(scope->Channels()[0]->History().At(0), -3);
    scope->SetAutoUpdate(false);
    EXPECT_FALSE(scope->ScopeTimer().Enabled());
    const std::size_t count = scope->Channels()[0]->History().Count();
    Spin(40ms);
    EXPECT_EQ(scope->Channels()[0]->History().Count(), count);
    scope->SetAutoUpdate(true);
    scope->SetThreaded(false);
    EXPECT_FALSE(scope->Threaded());
    EXPECT_TRUE(SpinUntil([&] { return scope->Channels()[0]->History().Count() >= count + 2; }));
    scope.reset();
}

} // namespace
} // namespace kz
