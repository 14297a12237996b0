/*
 * Picks how Qt reaches a display: a platform the user chose stands, Wayland with DISPLAY also set
 * is sent to xcb, and with no display a message is returned instead.
 */
#include "StartupDisplay.h"

#include <cstdlib>

namespace kz {

namespace {

// An empty value counts as unset, the same as a missing one.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::optional<std::string> PrepareDisplay() {
    if (Set("QT_QPA_PLATFORM"))
        return std::nullopt; // the user (or a test) chose the platform
    if (Set("WAYLAND_DISPLAY") && Set("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return std::nullopt;
    }
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
        return std::nullopt;
    return "korvane-zivav: no display found (DISPLAY is not set); "
           "run the meter on a virtual display with: scripts/run-virtual-display.sh";
}

} // namespace kz
