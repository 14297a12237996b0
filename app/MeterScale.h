#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "NetFunctions.h"

namespace kz {

// The scope's range for the largest sample it shows (bytes per second): the
// smallest step of 1, 2, 5, 10, 20, 50, 100, 200 and 500 KiB, then of the
// same in MiB, that is at least that large; above 500 MiB the scope's
// largest value (999999999). With nothing to show, or less than 1 KiB, the
// range is 1 KiB. The largest sample thus fills 40 to 100 % of the height
// from 1 KiB up.
//
// In bits the steps are 1, 2 and 5 times a power of ten bits per second,
// from 1 kbit/s to 5 Gbit/s, and the range is their eighth part in bytes
// (exact, since 1000 bits are 125 bytes); above 5 Gbit/s the scope's
// largest value.
std::int32_t ScopeRangeFor(std::optional<std::int64_t> largestShown,
                           TRateUnit unit = TRateUnit::Bytes);

// The full-scale text for a range (bytes per second): "5 MB/s", "200 KB/s";
// in bits "5 Mbit/s", "200 kbit/s". A range that is no whole step of the
// unit (the top one) as FormatRate writes it.
QString ScaleText(std::int32_t range, TRateUnit unit = TRateUnit::Bytes);

// The tray icon's level bars: how many of their TrayLevelSteps steps a rate
// lights against the scope's range. Any traffic lights the first step, each
// further eighth of the range one more, and the range or more all of them:
// ceil(8 * rate / range), at most 8; 0 only at rest.
constexpr int TrayLevelSteps = 8;
int TrayLevel(std::uint64_t bytesPerSecond, std::int32_t range);

// A rate as a scope sample: limited to the scope's largest value, never cut
// by a narrowing conversion.
std::int64_t ScopeSample(std::uint64_t bytesPerSecond);

// The window's alpha byte for an opacity percentage: percent * 255 / 100,
// rounded to the nearest integer with halves to the even neighbour, limited
// to 0..255 (50 gives 128, 30 gives 76, 90 gives 230).
int OpacityAlpha(std::uint32_t percent);

// The lowest opacity the window takes. The dialog offers 10..100, but a
// settings file can hold anything, and a lower value would make the meter
// all but invisible.
constexpr std::uint32_t MinimumOpacityPercent = 10;

// The alpha byte for a stored percentage, raised to MinimumOpacityPercent
// first (0 gives 26, the alpha of 10 %).
int WindowOpacityAlpha(std::uint32_t storedPercent);

} // namespace kz
