#pragma once

#include <cstdint>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "MeterSettings.h"

namespace kz {

// Where the meter opens, from the two 16-bit position fields of the settings.
// The fields hold the low 16 bits of the edges, so they are read back as
// signed values: a window saved at -8 (on a monitor left of the primary one)
// comes back at -8. A window of the given frame size that would not touch any
// of the screens (a monitor unplugged since) opens at the default position of
// the settings record for the current virtual screen instead.
QPoint InitialWindowPosition(std::uint16_t windowLeft, std::uint16_t windowTop, QSize frameSize,
                             const QList<QRect>& screens, const TMeterSettings& defaults);

// The same for the screens the application sees now; defaults is the default
// record for them.
QPoint InitialWindowPosition(const TMeterSettings& settings, QSize frameSize,
                             const TMeterSettings& defaults);

} // namespace kz
