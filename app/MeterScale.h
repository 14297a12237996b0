#pragma once

#include <cstdint>

namespace kz {

// The scope's range for one tick, chosen from the larger of the two rates by a
// fixed ladder of thresholds (1 KiB up to 900 MiB; no rung between 1 MiB and
// 100 MiB). The rate is compared as a signed 32-bit number, so a value of 2^31
// or more (which only a counter reset produces) counts as below 1024. A rate
// of exactly 1024 matches no rung: previous comes back unchanged.
std::int32_t ScopeRangeForRate(std::uint32_t largerRate, std::int32_t previous);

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
