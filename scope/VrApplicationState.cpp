/*
 * Keeps one process-wide flag, read and written atomically, that says whether the application is
 * terminating.
 */
#include <atomic>

#include "VrTimerTypes.h"

namespace kz {

namespace {

std::atomic<bool> terminating{false};

} // namespace

bool ApplicationTerminating() {
    return terminating.load();
}

void SetApplicationTerminating(bool value) {
    terminating.store(value);
}

} // namespace kz
