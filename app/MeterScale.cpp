/*
 * Maps rates to the scope's range, its full-scale text, the tray's bar count and a scope sample,
 * and opacity percentages to alpha bytes. The two ladders are ascending tables built at compile
 * time; ScopeRangeFor picks a rung from one of them, ScaleText writes that rung back as text, and
 * TrayLevel measures a rate against it. The functions share no state.
 */
#include "MeterScale.h"

#include <algorithm>
#include <array>
#include <utility>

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
// Every rung must stay below the fallback that Rung returns past the end, so the values
// ScopeRangeFor can give stay ascending all the way up.
static_assert(ladder.back() < kScopeIntMax);

// 1-2-5 times a power of ten bits per second, from 1 kbit/s to 5 Gbit/s,
// each as bytes (an eighth: exact from 1000 bits up), ascending.
constexpr std::array<std::int64_t, 21> bitLadder = [] {
    std::array<std::int64_t, 21> steps{};
    std::int64_t decade = 1000;
    // Each pass fills three steps for one decade, so the 21 steps cover seven decades: 1000 bits
    // gives 125, 250 and 625 bytes, and 10^9 bits gives 125000000, 250000000 and 625000000.
    for (std::size_t i = 0; i < steps.size(); i += 3, decade *= 10) {
        steps[i] = decade / 8;
        steps[i + 1] = 2 * decade / 8;
        // Every decade is a multiple of 1000 and so of 8, which keeps each division exact (5 *
        // 1000 / 8 = 625).
        steps[i + 2] = 5 * decade / 8;
    }
    return steps;
}();
static_assert(bitLadder.front() == 125 && bitLadder.back() == 625000000);
static_assert(bitLadder.back() < kScopeIntMax);

// lower_bound finds the first rung at least as large as the sample. For example, 3000 bytes lands
// on 5 KiB (5120). Zero or a negative value takes the first rung, and anything above the last rung
// takes kScopeIntMax.
std::int64_t Rung(const auto& steps, std::int64_t largest) {
    const auto rung = std::lower_bound(steps.begin(), steps.end(), largest);
    return rung == steps.end() ? kScopeIntMax : *rung;
}

} // namespace

std::int32_t ScopeRangeFor(std::optional<std::int64_t> largestShown, TRateUnit unit) {
    // An empty optional counts as 0, which selects the lowest rung.
    const std::int64_t largest = largestShown.value_or(0);
    return static_cast<std::int32_t>(unit == TRateUnit::Bits ? Rung(bitLadder, largest)
                                                             : Rung(ladder, largest));
}

QString ScaleText(std::int32_t range, TRateUnit unit) {
    if (unit == TRateUnit::Bits) {
        // Whole steps of a power of 1000 bits.
        const std::int64_t bits = std::int64_t{std::max(range, 0)} * 8;
        static constexpr std::pair<std::int64_t, const char*> units[] = {
            {1000LL * 1000 * 1000, "Gbit/s"}, {1000LL * 1000, "Mbit/s"}, {1000, "kbit/s"}};
        // The units are tried largest first, so 2000000 bits reads "2 Mbit/s" and not "2000
        // kbit/s". The quotient must stay under 1000: 1.5e9 bits divides by 10^6 but gives 1500,
        // so it falls through to FormatRate.
        for (const auto& [size, name] : units)
            if (bits > 0 && bits % size == 0 && bits / size < 1000)
                return QStringLiteral("%1 %2").arg(bits / size).arg(QLatin1String(name));
        return FormatRate(static_cast<std::uint64_t>(std::max(range, 0)), unit);
    }
    // MiB is tried before KiB, so 1048576 gives "1 MB/s", while 1572864 (1536 KiB) gives "1536
    // KB/s".
    if (range > 0 && range % MiB == 0)
        return QStringLiteral("%1 MB/s").arg(range / MiB);
    if (range > 0 && range % KiB == 0)
        return QStringLiteral("%1 KB/s").arg(range / KiB);
    return FormatRate(static_cast<std::uint64_t>(std::max(range, 0)), unit);
}

int TrayLevel(std::uint64_t bytesPerSecond, std::int32_t range) {
    if (bytesPerSecond == 0)
        return 0;
    // A non-positive range lights every step, so the division below never divides by zero.
    if (range <= 0 || bytesPerSecond >= static_cast<std::uint64_t>(range))
        return TrayLevelSteps;
    const std::uint64_t whole = static_cast<std::uint64_t>(range);
    // This is a ceiling division. A rate of 1 against a range of 1024 gives (8 + 1023) / 1024 = 1,
    // and 513 gives 5127 / 1024 = 5. Because the rate is below the range here, the product cannot
    // overflow.
    return static_cast<int>((bytesPerSecond * TrayLevelSteps + whole - 1) / whole);
}

std::int64_t ScopeSample(std::uint64_t bytesPerSecond) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(bytesPerSecond, static_cast<std::uint64_t>(kScopeIntMax)));
}

int OpacityAlpha(std::uint32_t percent) {
    // Widening to 64 bits keeps percent * 255 exact for any uint32. As an example, 70 gives 17850,
    // which is 178 with a remainder of 50; 178 is even, so it stays 178.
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
