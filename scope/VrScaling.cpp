#include "VrScaling.h"

#include <cmath>

namespace kz {

// All intermediate results are long double (x87 extended: 64-bit mantissa),
// each operation rounded to nearest; only the final conversion truncates.

std::int64_t ValueToPercent(std::int64_t amount, std::int64_t range) {
    if (range == 0)
        return 0;
    // Integer division gives the truncated extended quotient exactly: amount
    // * 100 is exact, and when the quotient q is no integer it lies at least
    // 1/|range| from one, while the extended rounding moves it by at most
    // |q| * 2^-64 = |amount * 100| / |range| * 2^-64 < 1/|range|.
    return amount * 100 / range;
}

void RowScale::Reset(int minValue, int maxValue, int height) {
    minValue_ = minValue;
    range_ = static_cast<double>(static_cast<std::int64_t>(maxValue) - minValue);
    // ValueToPercent gives 0 for an empty range: every sample at 0 percent.
    if (maxValue == minValue) {
        range_ = 1;
        minValue_ = 0;
        zeroRange_ = true;
    } else {
        zeroRange_ = false;
    }

    if (height == height_)
        return;
    height_ = height;
    for (int percent = 0; percent <= 100; ++percent)
        pixels_[percent] = PercentToPixels(percent, height);
}

std::int64_t PercentToPixels(std::int64_t percent, std::int64_t length) {
    // 0.01L is the extended value nearest to 0.01, slightly below it, which
    // makes some exact multiples come out one pixel short.
    const long double fraction = static_cast<long double>(percent) * 0.01L;
    const long double pixels = static_cast<long double>(length) * fraction;
    return static_cast<std::int64_t>(pixels);
}

int BaseRowFor(int height, int baseOffset) {
    const long double raised =
        static_cast<long double>(height) / 100.0L * static_cast<long double>(baseOffset);
    // nearbyint rounds halves to the even neighbour in the default mode.
    return height - static_cast<int>(std::nearbyint(raised)) - 1;
}

std::int64_t SampleRow(int value, int minValue, int maxValue, int height) {
    const std::int64_t percent = ValueToPercent(static_cast<std::int64_t>(value) - minValue,
                                                static_cast<std::int64_t>(maxValue) - minValue);
    return height - PercentToPixels(percent, height);
}

} // namespace kz
