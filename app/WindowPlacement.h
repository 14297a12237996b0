#pragma once

#include <cstdint>

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "MeterSettings.h"

class QWidget;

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

// Where a window that belongs to the meter (the settings dialog, the
// history window) opens: its frame, of the given size, inside the work area
// of the meter's screen (the screen less panels and docks), in the middle of
// it unless that covers the meter; then above, below, left or right of the
// meter, whichever covers it least (the first of them that does not cover it
// at all). A frame larger than the area keeps its top-left corner, with the
// caption, in the area. Returns the frame's top-left corner.
QPoint MeterWindowFramePosition(QSize frame, const QRect& meterFrame, const QRect& area);

// The client size a resizable window opens with: the size it would like,
// shrunk so that its frame (client plus the frame's margins) fits the work
// area, but never below its minimum.
QSize FittedClientSize(QSize wanted, QSize minimum, const QMargins& frame, const QRect& area);

// The frame's margins a window gets from the window manager: its own once
// it has been shown, else a reserve for a caption bar and borders.
QMargins ExpectedFrameMargins(const QWidget* window);

// Puts a window of the meter on the meter's screen by the rules above,
// shrinking it first when it is resizable.
void PlaceBesideMeter(QWidget* window, const QWidget* meter, QSize wantedClientSize);
// Whether a window about to open again has to be placed anew: its frame
// leaves the work area of the meter's screen, or covers the shown meter.
// Otherwise it opens where it was left.
bool NeedsPlacing(const QWidget* window, const QWidget* meter);

// Brings the meter or one of its windows before the user: out of the
// minimised state (which maps an iconic window again), shown, raised and
// activated.
void BringToFront(QWidget* window);

} // namespace kz
