#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QObject>
#include <QString>

namespace kz {

// A message in the desktop's notification bubble: the Notify call of the
// org.freedesktop.Notifications service on the session bus.
//
// Used at the end of the program, where nothing may wait for long: the call
// runs on a thread of its own and is given up after timeoutMs, also when the
// bus itself does not answer (connecting to a session bus that accepts but
// never replies would otherwise block for libdbus's 25 seconds). No service
// is started for it: only one that is running now shows the message.
enum class TNotifyResult {
    Shown,    // the service answered the call
    NotShown, // no session bus, no service, or an error reply
    GivenUp,  // no answer within the time: the thread still waits
};

TNotifyResult NotifyDesktop(const QString& summary, const QString& body, int timeoutMs);

// Where the outcome of a call made without waiting goes: a receiver on the
// thread it lives on, until Close. A reply that comes after Close (the
// receiver being destroyed) goes nowhere.
class TNotifyReplies {
public:
    explicit TNotifyReplies(QObject* receiver) : receiver(receiver) {}
    // Called by the receiver's owner before the receiver goes.
    void Close();
    // Runs what on the receiver's thread, if it is still open; from any
    // thread.
    void Post(std::function<void()> what);
    // Runs what on the receiver's thread after ms, unless the receiver is
    // gone by then; on the receiver's thread only.
    void After(int ms, std::function<void()> what);

private:
    std::mutex mutex;
    QObject* receiver;
};

// The same call without waiting, for a caller that must never wait on the
// bus (the meter while it runs), on the receiver's thread: done(shown) runs
// later on that thread, once, with false when there was no answer within
// timeoutMs (also when the bus itself does not answer; a late answer is
// then ignored). The call's thread may outlive the receiver: its reply then
// goes nowhere.
void NotifyDesktopLater(const QString& summary, const QString& body, int timeoutMs,
                        const std::shared_ptr<TNotifyReplies>& replies,
                        std::function<void(bool shown)> done);

// True while a given-up call's thread may still run. The process must then
// end without running static destructors (std::_Exit after flushing its
// output), since Qt's bus connection would be torn down under that thread.
bool DesktopNotificationPending();

} // namespace kz
