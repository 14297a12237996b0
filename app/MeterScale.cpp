#include "MeterScale.h"

#include <algorithm>
#include <array>

#include "NetFunctions.h"
#include "VrScopeTypes.h"

namespace kz {

namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * 1024;

// 1-2-5 in KiB, then in MiB, ascending.
constexpr std::array<std::int64_t, 18> ladder{
    1 * KiB, 2 * KiB, 5 * KiB, 10 * KiB, 20 * KiB, 50 * KiB, 100 * KiB, 200 * KiB, 500 * KiB,
    1 * MiB, 2 * MiB, 5 * MiB, 10 * MiB, 20 * MiB, 50 * MiB, 100 * MiB, 200 * MiB, 500 * MiB,
};
static_assert(ladder.back() < kScopeIntMax);

} // namespace

std::int32_t ScopeRangeFor(std::optional<std::int64_t> largestShown) {
    const std::int64_t largest = largestShown.value_or(0);
    const auto rung = std::lower_bound(ladder.begin(), ladder.end(), largest);
    return static_cast<std::int32_t>(rung == ladder.end() ? kScopeIntMax : *rung);
}

QString ScaleText(std::int32_t range) {
    if (range > 0 && range % MiB == 0)
        return QStringLiteral("%1 MB/s").arg(range / MiB);
    if (range > 0 && range % KiB == 0)
        return QStringLiteral("%1 KB/s").arg(range / KiB);
    return FormatBytes(static_cast<std::uint32_t>(std::max(range, 0))) + QStringLiteral("/s");
}

std::int64_t ScopeSample(std::uint64_t bytesPerSecond) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(bytesPerSecond, static_cast<std::uint64_t>(kScopeIntMax)));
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
