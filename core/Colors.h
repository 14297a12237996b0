#pragma once

#include <cstdint>

#include <QColor>

namespace kz {

// A colour value as the settings file and the controls keep it: 0x00BBGGRR
// (red in the low byte). A value with the top byte 0xFF names a system
// colour instead, resolved from the desktop's palette when drawn.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clGreen = 0x008000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clBlue = 0xFF0000;
// System colours.
constexpr TColor clActiveCaption = 0xFF000002;
constexpr TColor clBackground = 0xFF000001; // the desktop colour

// The colour to draw with; system colours come from the application palette.
QColor ToQColor(TColor color);
// The 0x00BBGGRR form of an opaque colour.
TColor FromQColor(const QColor& color);

} // namespace kz
