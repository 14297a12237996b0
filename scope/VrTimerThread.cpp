#include "VrTimerThread.h"

#include <cerrno>
#include <system_error>

#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "KorvaneErrors.h"
#include "VrTimer.h"

namespace kz {

namespace {

int NiceFor(TThreadPriority priority) {
    switch (priority) {
    case tpIdle:
        return 19;
    case tpLowest:
        return 10;
    case tpLower:
        return 5;
    case tpNormal:
        return 0;
    case tpHigher:
        return -5;
    case tpHighest:
        return -10;
    case tpTimeCritical:
        return -20;
    }
    return 0;
}

} // namespace

TVrTimerThread::TVrTimerThread(TVrTimer* owner, bool startRunning)
    : owner_(owner), suspended_(!startRunning), alive_(std::make_shared<bool>(true)) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        throw EOutOfResources("Cannot create the timer's wake-up event.");
    notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { RunQueuedTick(); });
    try {
        thread_ = std::thread([this] { Execute(); });
    } catch (const std::system_error&) {
        notifier_.reset();
        ::close(wakeFd_);
        throw EOutOfResources("Cannot start the timer's worker thread.");
    }
}

TVrTimerThread::~TVrTimerThread() {
    Stop();
    thread_.join();
    bool insideOwnTick;
    {
        std::lock_guard lock(mutex_);
        insideOwnTick = handOver_ == HandOver::Running;
    }
    *alive_ = false;
    notifier_->setEnabled(false);
    QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
    // Destroyed from inside the tick that the notifier delivers: the
    // notifier is still on the call stack, so Qt deletes it afterwards.
    if (insideOwnTick)
        notifier_.release()->deleteLater();
    else
        notifier_.reset();
    ::close(wakeFd_);
}

void TVrTimerThread::Suspend() {
    std::lock_guard lock(mutex_);
    suspended_ = true;
}

void TVrTimerThread::Resume() {
    {
        std::lock_guard lock(mutex_);
        suspended_ = false;
    }
    changed_.notify_all();
}

bool TVrTimerThread::Suspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

void TVrTimerThread::SetInterval(std::uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    interval_ = milliseconds;
}

std::uint32_t TVrTimerThread::Interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

void TVrTimerThread::SetPriority(TThreadPriority priority) {
    std::lock_guard lock(mutex_);
    if (priority == priority_)
        return;
    priority_ = priority;
    priorityChanged_ = true;
}

void TVrTimerThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        suspended_ = false;
        terminated_ = true;
        wakeSignalled_ = true;
        // A tick still waiting for the GUI thread is dropped.
        if (handOver_ == HandOver::Queued)
            handOver_ = HandOver::None;
    }
    changed_.notify_all();
}

bool TVrTimerThread::Terminated() const {
    std::lock_guard lock(mutex_);
    return terminated_;
}

bool TVrTimerThread::TickQueued() const {
    std::lock_guard lock(mutex_);
    return handOver_ == HandOver::Queued;
}

void TVrTimerThread::Execute() {
    std::unique_lock lock(mutex_);
    const auto runnable = [this] { return !suspended_ || terminated_; };
    while (!terminated_) {
        changed_.wait(lock, runnable);
        if (terminated_)
            break;
        if (priorityChanged_) {
            priorityChanged_ = false;
            ApplyPriority(priority_);
        }
        // The interval is taken at the start of the wait: a new one applies
        // from the next wait on.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_);
        if (changed_.wait_until(lock, deadline, [this] { return wakeSignalled_; })) {
            wakeSignalled_ = false; // auto-reset
            continue;
        }
        // A tick that fell due while paused waits for the resume.
        changed_.wait(lock, runnable);
        if (terminated_ || ApplicationTerminating())
            continue;
        DeliverTick(lock);
    }
}

void TVrTimerThread::DeliverTick(std::unique_lock<std::mutex>& lock) {
    if (!owner_->SyncEvent()) {
        lock.unlock();
        owner_->DoTimer();
        lock.lock();
        return;
    }
    handOver_ = HandOver::Queued;
    const std::uint64_t one = 1;
    // Wake the GUI thread's notifier. The eventfd cannot overflow: at most
    // one tick is queued at a time and the GUI thread drains the counter.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    changed_.wait(lock, [this] { return handOver_ == HandOver::Done || terminated_; });
    if (handOver_ == HandOver::Done)
        handOver_ = HandOver::None;
}

void TVrTimerThread::RunQueuedTick() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    {
        std::lock_guard lock(mutex_);
        if (handOver_ != HandOver::Queued)
            return; // cancelled by Stop
        handOver_ = HandOver::Running;
    }
    const std::shared_ptr<bool> alive = alive_;
    owner_->DoTimer();
    if (!*alive)
        return; // the tick destroyed its own timer; the worker has ended
    {
        std::lock_guard lock(mutex_);
        handOver_ = HandOver::Done;
    }
    changed_.notify_all();
}

void TVrTimerThread::ApplyPriority(TThreadPriority priority) {
    // Linux keeps a nice value per thread. Raising the priority needs a
    // privilege; without it the thread keeps its priority.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    [[maybe_unused]] const int result = ::setpriority(PRIO_PROCESS, tid, NiceFor(priority));
}

} // namespace kz
