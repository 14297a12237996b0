#include "VrTimerWindow.h"

#include <limits>

#include <QTimerEvent>

namespace kz {

TVrTimerWindow::TVrTimerWindow(std::function<void()> onTick) : onTick_(std::move(onTick)) {}

TVrTimerWindow::~TVrTimerWindow() {
    Kill();
}

bool TVrTimerWindow::Start(std::uint32_t milliseconds) {
    Kill();
    // The event loop takes a signed period; a longer one cannot be had.
    if (milliseconds == 0 ||
        milliseconds > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return false;
    timerId_ = startTimer(static_cast<int>(milliseconds));
    return timerId_ != 0;
}

void TVrTimerWindow::Kill() {
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void TVrTimerWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerId_ || !onTick_)
        return;
    // The tick may delete this object (deferred, see TVrTimer::DestroyTimer).
    inTick_ = true;
    onTick_();
    inTick_ = false;
}

} // namespace kz
