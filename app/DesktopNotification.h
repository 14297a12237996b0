#pragma once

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

// True while a given-up call's thread may still run. The process must then
// end without running static destructors (std::_Exit after flushing its
// output), since Qt's bus connection would be torn down under that thread.
bool DesktopNotificationPending();

} // namespace kz
