#include "VrScaling.h"

#include <cmath>

namespace kz {

// All intermediate results are long double (x87 extended: 64-bit mantissa),
// each operation rounded to nearest; only the final conversion truncates.

std::int64_t ValueToPercent(std::int64_t amount, std::int64_t range) {
    if (range == 0)
        return 0;
    const long double percent =
        static_cast<long double>(amount) * 100.0L / static_cast<long double>(range);
    return static_cast<std::int64_t>(percent); // truncates toward zero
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
