#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "VrTimerTypes.h"

class QSocketNotifier;

namespace kz {

// The worker of a ttThread timer. It waits on an auto-reset wake event with
// its interval as time-out; each time-out is a tick, handed to the owner's
// DoTimer on the GUI thread (blocking until it has run) or run on the worker,
// as the owner's SyncEvent says.
//
// Linux cannot suspend a thread, so a paused state stands in: while
// Suspended the worker delivers no tick (a wait in progress still runs out,
// and its tick waits for Resume). The interval is read at the start of each
// wait, so a new interval applies from the next wait.
//
// The hand-over to the GUI thread: the worker marks a tick as queued under
// the mutex and wakes the GUI thread through an eventfd watched by a
// QSocketNotifier; the GUI thread takes the queued tick, runs it and marks it
// done. Stop cancels a queued tick and releases a worker waiting for one, so
// the GUI thread may stop and join the worker at any time, even from inside
// the tick, without deadlock and without running a tick afterwards.
//
// Construct, Suspend, Resume, SetInterval, SetPriority, Stop and destroy on
// the GUI thread.
class TVrTimerThread {
public:
    TVrTimerThread(TVrTimer* owner, bool startRunning);
    // Stops the worker and waits until it has ended.
    ~TVrTimerThread();
    TVrTimerThread(const TVrTimerThread&) = delete;
    TVrTimerThread& operator=(const TVrTimerThread&) = delete;

    void Suspend();
    void Resume();
    bool Suspended() const;

    void SetInterval(std::uint32_t milliseconds);
    std::uint32_t Interval() const;
    void SetPriority(TThreadPriority priority);

    // Ask the worker to end: resume it, mark it terminated, signal the wake
    // event and cancel a tick still waiting for the GUI thread.
    void Stop();
    bool Terminated() const;
    // Whether a tick waits for the GUI thread to run it.
    bool TickQueued() const;

private:
    enum class HandOver { None, Queued, Running, Done };

    void Execute();
    void DeliverTick(std::unique_lock<std::mutex>& lock);
    void RunQueuedTick(); // GUI thread
    void ApplyPriority(TThreadPriority priority);

    TVrTimer* const owner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool suspended_;
    bool terminated_ = false;
    bool wakeSignalled_ = false; // the auto-reset wake event
    std::uint32_t interval_ = 1000;
    TThreadPriority priority_ = tpNormal;
    bool priorityChanged_ = false;
    HandOver handOver_ = HandOver::None;

    int wakeFd_ = -1; // eventfd that tells the GUI thread a tick is queued
    std::unique_ptr<QSocketNotifier> notifier_;
    // Cleared by the destructor; lets a tick that destroyed its own timer
    // find out that nothing of the worker is left to touch.
    std::shared_ptr<bool> alive_;
    std::thread thread_;
};

} // namespace kz
