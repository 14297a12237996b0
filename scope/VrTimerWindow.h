#pragma once

#include <cstdint>
#include <functional>

#include <QObject>

namespace kz {

// The hidden receiver of a ttSystem timer: an object of the GUI thread whose
// event-loop timer calls OnTick.
class TVrTimerWindow : public QObject {
    Q_OBJECT
public:
    explicit TVrTimerWindow(std::function<void()> onTick);
    ~TVrTimerWindow() override;

    // Starts the timer; false when the event loop refuses it.
    bool Start(std::uint32_t milliseconds);
    // Stops the timer (harmless when none runs).
    void Kill();
    bool Running() const { return timerId_ != 0; }
    // Whether OnTick is running right now.
    bool InTick() const { return inTick_; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<void()> onTick_;
    int timerId_ = 0;
    bool inTick_ = false;
};

} // namespace kz
