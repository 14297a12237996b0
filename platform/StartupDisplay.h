#pragma once

#include <optional>
#include <string>

namespace kz {

// Decides how the meter reaches a display before the application object
// exists. Returns a one-line message when there is no display at all (so
// that Qt does not abort with a platform-plugin error), or nothing when the
// program can go on. On a Wayland session with XWayland present it asks Qt
// for X11, since the meter needs to place itself and stay on top.
std::optional<std::string> PrepareDisplay();

} // namespace kz
