#include "VrTimer.h"

#include <QCoreApplication>
#include <QPointer>

#include "ApplicationErrors.h"
#include "KorvaneErrors.h"

namespace kz {

namespace {

// Ticks stop falling due once the application's event loop has ended.
void WatchApplicationQuit() {
    static QPointer<QCoreApplication> watched;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || watched == application)
        return;
    watched = application;
    QObject::connect(application, &QCoreApplication::aboutToQuit,
                     [] { SetApplicationTerminating(true); });
}

} // namespace

TVrTimer::TVrTimer(QObject* owner) : TVrComponent(owner) {
    WatchApplicationQuit();
}

TVrTimer::~TVrTimer() {
    // Disable and unassign first: a tick still on its way finds nothing to
    // call while the mechanism is being stopped.
    enabled_.store(false);
    {
        std::lock_guard lock(handlerMutex_);
        onTimer_ = nullptr;
    }
    DestroyTimer();
}

void TVrTimer::SetEnabled(bool value) {
    if (value == Enabled())
        return;
    enabled_.store(value);
    if (value)
        ConfigureTimer();
}

void TVrTimer::SetInterval(std::uint32_t value) {
    if (value == interval_)
        return;
    interval_ = value;
    if (Enabled())
        ConfigureTimer();
}

void TVrTimer::SetTimerType(TVrTimerType value) {
    if (value == timerType_)
        return;
    DestroyTimer();
    timerType_ = value;
    if (Enabled())
        ConfigureTimer();
}

void TVrTimer::SetPriority(TThreadPriority value) {
    if (value == priority_)
        return;
    priority_ = value;
    if (timerType_ == ttThread && Enabled())
        ConfigureTimer();
}

TVrTimerEvent TVrTimer::OnTimer() const {
    std::lock_guard lock(handlerMutex_);
    return onTimer_;
}

void TVrTimer::SetOnTimer(TVrTimerEvent handler) {
    std::lock_guard lock(handlerMutex_);
    onTimer_ = std::move(handler);
}

bool TVrTimer::ReadyToTick() const {
    return interval_ != 0 && Enabled() && OnTimer();
}

void TVrTimer::ConfigureTimer() {
    if (!timerCreated_)
        CreateTimer();
    if (timerType_ == ttThread) {
        // Paused while it is reconfigured; it resumes only if it can tick.
        worker_->Suspend();
        worker_->SetInterval(interval_);
        if (!ReadyToTick())
            return;
        worker_->SetPriority(priority_);
        worker_->Resume();
    } else {
        window_->Kill();
        if (ReadyToTick() && !window_->Start(interval_))
            throw EOutOfResources("No timer resources left.");
    }
}

void TVrTimer::CreateTimer() {
    if (timerType_ == ttThread)
        worker_ = std::make_unique<TVrTimerThread>(this, false);
    else
        window_ = std::make_unique<TVrTimerWindow>([this] { DoTimer(); });
    timerCreated_ = true;
}

void TVrTimer::DestroyTimer() {
    if (!timerCreated_)
        return;
    if (timerType_ == ttThread) {
        worker_->Stop();
        worker_.reset(); // joins the worker
    } else {
        window_->Kill();
        // From inside its own tick the hidden object is still on the call
        // stack; Qt deletes it once the tick has returned.
        if (window_->InTick())
            window_.release()->deleteLater();
        else
            window_.reset();
    }
    timerCreated_ = false;
}

void TVrTimer::DoTimer() {
    if (!Enabled())
        return;
    // A copy: the handler may replace or unassign OnTimer, or destroy the
    // timer, while it runs; nothing of the timer is touched afterwards.
    const TVrTimerEvent handler = OnTimer();
    if (!handler)
        return;
    try {
        handler(this);
    } catch (...) {
        ReportCurrentException();
    }
}

} // namespace kz
