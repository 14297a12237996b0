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

// SampleRow for many samples of one range and height: the pixel counts of
// 0 .. 100 percent are kept per height, the expensive part of a row.
class RowScale {
public:
    void Reset(int minValue, int maxValue, int height);
    std::int64_t Row(int value) const {
        // ValueToPercent, inline: this runs for every sample of every paint.
        // A double quotient truncates to the same integer as long as
        // |amount * 100| < 2^53 (the argument of ValueToPercent with a 53-bit
        // mantissa); the scope's values stay below 2^38.
        const double amount =
            static_cast<double>((static_cast<std::int64_t>(value) - minValue_) * 100);
        const auto percent = zeroRange_ ? 0 : static_cast<std::int64_t>(amount / range_);
        const std::int64_t pixels =
            percent >= 0 && percent <= 100 ? pixels_[percent] : PercentToPixels(percent, height_);
        return height_ - pixels;
    }

private:
    int minValue_ = 0, height_ = -1;
    double range_ = 1; // MaxValue - MinValue, never 0
    bool zeroRange_ = false;
    std::int64_t pixels_[101] = {};
};

} // namespace kz
