#pragma once

#include <QSize>

namespace kz::platform {

// Size of the bounding rectangle of all screens together (the virtual
// screen). Returns (0, 0) when there is no screen at all.
QSize VirtualScreenSize();

} // namespace kz::platform
