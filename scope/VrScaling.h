#pragma once

#include <cstdint>

namespace kz {

// The scope's scaling, in extended precision (long double, 64-bit mantissa),
// each product and quotient rounded to that precision, the final conversion
// truncating toward zero. Some exact multiples come out one pixel short:
// PercentToPixels(5, 60) is 2 and PercentToPixels(10, 60) is 5.

// Trunc(amount * 100 / range): the whole percentage; 0 when range is 0.
std::int64_t ValueToPercent(std::int64_t amount, std::int64_t range);

// Trunc(length * (percent * 0.01)), 0.01 being the extended value nearest
// to it (slightly below).
std::int64_t PercentToPixels(std::int64_t percent, std::int64_t length);

// Row of the base line: height - round(height / 100 * baseOffset) - 1, the
// rounding taking halves to the even neighbour.
int BaseRowFor(int height, int baseOffset);

// Pixel row of a sample: height - PercentToPixels(ValueToPercent(value -
// minValue, maxValue - minValue), height). maxValue maps to row 0, minValue
// to row height (one below the image).
std::int64_t SampleRow(int value, int minValue, int maxValue, int height);

} // namespace kz
