#pragma once

#include <functional>

namespace kz {

class TVrTimer;

// How a TVrTimer produces its ticks.
enum TVrTimerType {
    ttThread = 0, // a worker thread that waits between ticks
    ttSystem = 1, // a timer of the GUI thread's event loop
};

// Scheduling priority of a timer's worker thread.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

using TVrTimerEvent = std::function<void(TVrTimer* sender)>;

// True once the application has begun to quit (its event loop ended).
bool ApplicationTerminating();
// Marks the application as quitting, or not; the first timer connects this to
// QCoreApplication::aboutToQuit, tests call it directly.
void SetApplicationTerminating(bool terminating);

} // namespace kz
