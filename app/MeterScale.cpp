#include "MeterScale.h"

#include <array>

namespace kz {

namespace {

struct Rung {
    std::int32_t above; // the rung applies when the rate exceeds this
    std::int32_t range;
};

// Tested from the top: the highest threshold the rate exceeds decides.
constexpr std::array<Rung, 9> ladder{{
    {524288000, 943718400},
    {209715200, 524288000},
    {104857600, 209715200},
    {1048576, 104857600},
    {512000, 1048576},
    {204800, 512000},
    {102400, 204800},
    {51200, 102400},
    {1024, 51200},
}};

} // namespace

std::int32_t ScopeRangeForRate(std::uint32_t largerRate, std::int32_t previous) {
    const auto m = static_cast<std::int32_t>(largerRate); // modulo 2^32, as documented
    for (const Rung& rung : ladder)
        if (m > rung.above)
            return rung.range;
    return m < 1024 ? 1024 : previous;
}

int OpacityAlpha(std::uint32_t percent) {
    const std::uint64_t scaled = std::uint64_t{percent} * 255;
    std::uint64_t alpha = scaled / 100;
    const std::uint64_t rest = scaled % 100;
    if (rest > 50 || (rest == 50 && alpha % 2 == 1))
        ++alpha;
    return alpha > 255 ? 255 : static_cast<int>(alpha);
}

int WindowOpacityAlpha(std::uint32_t storedPercent) {
    return OpacityAlpha(storedPercent < MinimumOpacityPercent ? MinimumOpacityPercent
                                                              : storedPercent);
}

} // namespace kz
