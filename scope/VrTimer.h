#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "VrComponent.h"
#include "VrTimerThread.h"
#include "VrTimerTypes.h"
#include "VrTimerWindow.h"

namespace kz {

// A periodic timer that calls OnTimer every Interval milliseconds, either
// from a worker thread (ttThread, the default; with SyncEvent True each tick
// is handed to the GUI thread, which runs it while the worker waits) or from
// a timer of the GUI thread's event loop (ttSystem).
//
// Nothing is created until the first ConfigureTimer (a change of Enabled to
// True, of Interval or Priority while enabled, of TimerType while enabled,
// or Loaded). Disabling only clears the flag: the mechanism keeps running and
// DoTimer drops its ticks.
//
// All setters and the destructor belong to the GUI thread. Destruction first
// disables the timer and unassigns OnTimer, then stops and joins the worker,
// so no OnTimer starts once destruction has begun. (With SyncEvent False a
// tick already running on the worker finishes before the join returns.)
class TVrTimer : public TVrComponent {
    Q_OBJECT
public:
    explicit TVrTimer(QObject* owner = nullptr);
    ~TVrTimer() override;

    bool Enabled() const { return enabled_.load(); }
    void SetEnabled(bool value);

    // Period in milliseconds; 0 means no ticks.
    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t value);

    bool SyncEvent() const { return syncEvent_.load(); }
    void SetSyncEvent(bool value) { syncEvent_.store(value); }

    TVrTimerType TimerType() const { return timerType_; }
    void SetTimerType(TVrTimerType value);

    TThreadPriority Priority() const { return priority_; }
    void SetPriority(TThreadPriority value);

    TVrTimerEvent OnTimer() const;
    void SetOnTimer(TVrTimerEvent handler);

    // To be called once after the properties were applied from a stored
    // description; builds the mechanism that they ask for.
    void Loaded() { ConfigureTimer(); }

    // Tick dispatch, on whichever thread delivers the tick: calls OnTimer if
    // enabled and assigned. An exception escaping OnTimer goes to the
    // application's error reporting and the timer keeps running.
    void DoTimer();

    // Inspection (tests): whether a worker or a hidden timer object exists,
    // and the worker, if any.
    bool TimerCreated() const { return timerCreated_; }
    const TVrTimerThread* Worker() const { return worker_.get(); }
    const TVrTimerWindow* TimerWindow() const { return window_.get(); }

private:
    void ConfigureTimer();
    void CreateTimer();
    void DestroyTimer();
    bool ReadyToTick() const;

    std::atomic<bool> enabled_{true};
    std::atomic<bool> syncEvent_{true};
    std::uint32_t interval_ = 1000;
    TVrTimerType timerType_ = ttThread;
    TThreadPriority priority_ = tpNormal;
    mutable std::mutex handlerMutex_; // OnTimer is read by the worker too
    TVrTimerEvent onTimer_;

    bool timerCreated_ = false;
    std::unique_ptr<TVrTimerThread> worker_;
    std::unique_ptr<TVrTimerWindow> window_;
};

} // namespace kz
