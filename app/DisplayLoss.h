#pragma once

#include <functional>

namespace kz {

// The last thing the program does when its X server goes away.
//
// Qt's X11 platform, on finding the connection broken, writes "The X11
// connection broke (error N). Did the X11 server die?" as a warning and calls
// exit(1) at once: no event loop returns, QCoreApplication::aboutToQuit is
// not emitted and no window is destroyed, so the orderly end never runs.
// Exit handlers registered before Qt's own globals run only after those are
// gone. The warning itself is the last moment where every object is still
// intact: this watches Qt's messages for it and runs lastWords there, once,
// before passing the message on to the handler that was in place.
//
// One watcher per process; installing again replaces lastWords.
void RunOnDisplayLoss(std::function<void()> lastWords);

// True when message is Qt's (or Xlib's, through Qt) report of a broken X
// connection.
bool IsDisplayLossMessage(const char* message);

} // namespace kz
