// The scope's arithmetic and its sample history, without a widget.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "VrSampleHistory.h"
#include "VrScaling.h"
#include "VrSlidingMaximum.h"

namespace kz {
namespace {

struct PixelCase {
    long long percent, length, pixels;
};

TEST(ScopeScaling, PercentToPixelsTruncatesExtendedProducts) {
    // 0.01 in extended precision lies slightly below 0.01, so some exact
    // multiples lose a pixel; 100 percent always gives the full length.
    const PixelCase cases[] = {
        {5, 60, 2},      {10, 60, 5}, {25, 60, 15}, {50, 60, 30},     {100, 60, 60},
        {100, 137, 137}, {0, 60, 0},  {1, 60, 0},   {5000, 60, 3000}, {-50, 60, -30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentToPixels(c.percent, c.length), c.pixels)
            << c.percent << "% of " << c.length;
}

TEST(ScopeScaling, ValueToPercentTruncatesTowardZero) {
    struct Case {
        long long amount, range, percent;
    };
    const Case cases[] = {
        {5, 0, 0},
        {1000, 1000, 100},
        {5000, 1000, 500},
        {1, 3, 33},
        {2, 3, 66},
        {-1, 3, -33},
        {-2, 3, -66},
        {51200, 1024, 5000},
        // Extremes of the value range: the percentage leaves 32 bits.
        {1999999998, 1, 199999999800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueToPercent(c.amount, c.range), c.percent) << c.amount << "/" << c.range;
}

TEST(ScopeScaling, PercentAndRowsMatchTheExtendedFormula) {
    // ValueToPercent divides integers and RowScale caches pixel counts; both
    // must give what the extended-precision formula gives, across the range.
    std::uint64_t seed = 42;
    const auto next = [&seed](std::int64_t span) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int64_t>((seed >> 20) % static_cast<std::uint64_t>(span));
    };
    RowScale scale;
    for (int i = 0; i < 200000; ++i) {
        const int minValue = static_cast<int>(next(2000) - 1000) * (i % 3 == 0 ? 999999 : 1);
        const int maxValue =
            minValue + 1 + static_cast<int>(next(i % 2 ? 2000 : 999999999 - minValue));
        const int value =
            minValue + static_cast<int>(next(static_cast<std::int64_t>(maxValue) - minValue + 1));
        const std::int64_t amount = static_cast<std::int64_t>(value) - minValue + next(3) - 1;
        const std::int64_t range = static_cast<std::int64_t>(maxValue) - minValue;
        const long double exact =
            static_cast<long double>(amount) * 100.0L / static_cast<long double>(range);
        ASSERT_EQ(ValueToPercent(amount, range), static_cast<std::int64_t>(exact))
            << amount << "/" << range;
        ASSERT_EQ(ValueToPercent(-amount, range), static_cast<std::int64_t>(-exact));
        const int height = static_cast<int>(next(300));
        scale.Reset(minValue, maxValue, height);
        ASSERT_EQ(scale.Row(value), SampleRow(value, minValue, maxValue, height));
    }
}

TEST(ScopeScaling, BaseRowRoundsHalvesToEven) {
    struct Case {
        int height, offset, row;
    };
    const Case cases[] = {
        {137, 50, 68},  // 68.5 rounds to the even 68
        {61, 50, 30},   // 30.5 rounds to 30
        {137, 100, -1}, // above the image
        {137, 0, 136},  {60, 0, 59}, {60, 50, 29}, {0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BaseRowFor(c.height, c.offset), c.row) << c.height << " at " << c.offset;
}

TEST(ScopeScaling, SampleRowMapsRangeOntoHeight) {
    EXPECT_EQ(SampleRow(1000, 0, 1000, 60), 0); // MaxValue: the top row
    EXPECT_EQ(SampleRow(0, 0, 1000, 60), 60);   // MinValue: one below the image
    EXPECT_EQ(SampleRow(500, 0, 1000, 60), 30);
    EXPECT_EQ(SampleRow(0, -100, 100, 60), 30);
    EXPECT_EQ(SampleRow(51200, 0, 1024, 60), -2940); // rescaled history
}

TEST(ScopeSampleHistory, RecordsAreTenCharactersNewestFirst) {
    EXPECT_EQ(TVrSampleHistory::FormatRecord(5), "0000000005");
    EXPECT_EQ(TVrSampleHistory::FormatRecord(-5), "-000000005");
    EXPECT_EQ(TVrSampleHistory::FormatRecord(0), "0000000000");
    EXPECT_EQ(TVrSampleHistory::FormatRecord(999999999), "0999999999");
    EXPECT_EQ(TVrSampleHistory::FormatRecord(-999999999), "-999999999");

    TVrSampleHistory history;
    EXPECT_EQ(history.Text(), "");
    history.Push(1, 999);
    history.Push(-2, 999);
    history.Push(30, 999);
    EXPECT_EQ(history.Text(), "0000000030-0000000020000000001");
    EXPECT_EQ(history.At(0), 30);
    EXPECT_EQ(history.At(2), 1);
}

TEST(ScopeSampleHistory, TrimsAtBufferSizeOnPush) {
    TVrSampleHistory history;
    for (int i = 1; i <= 1025; ++i)
        history.Push(i, 1024);
    // 1024 records remain; sample 1, the oldest, fell off.
    ASSERT_EQ(history.Count(), 1024u);
    const std::string text = history.Text();
    EXPECT_EQ(text.size(), 10240u);
    EXPECT_EQ(text.substr(0, 10), "0000001025");
    EXPECT_EQ(text.substr(10230), "0000000002");

    // Many more pushes through the ring keep order and bound.
    for (int i = 1026; i <= 5000; ++i)
        history.Push(i, 1024);
    ASSERT_EQ(history.Count(), 1024u);
    for (std::size_t k = 0; k < history.Count(); ++k)
        ASSERT_EQ(history.At(k), 5000 - static_cast<int>(k));
}

TEST(ScopeSampleHistory, LoweredBufferSizeTrimsAtTheNextPush) {
    TVrSampleHistory history;
    for (int i = 0; i < 50; ++i)
        history.Push(i, 1024);
    // A lower bound takes effect only when a sample is pushed.
    ASSERT_EQ(history.Count(), 50u);
    history.Push(50, 10);
    ASSERT_EQ(history.Count(), 10u);
    EXPECT_EQ(history.At(0), 50);
    EXPECT_EQ(history.At(9), 41);
    // Raising it again lets the history grow from there.
    for (int i = 51; i < 200; ++i)
        history.Push(i, 100);
    ASSERT_EQ(history.Count(), 100u);
    EXPECT_EQ(history.At(99), 100);
}

TEST(ScopeSampleHistory, BufferSizeZeroOrBelowKeepsNothing) {
    for (const int limit : {0, -1, -1000}) {
        TVrSampleHistory history;
        history.Push(7, 5);
        history.Push(8, limit);
        EXPECT_EQ(history.Count(), 0u) << limit;
        EXPECT_EQ(history.Text(), "") << limit;
    }
}

// The sliding maximum against a scan of the newest samples, over pushes of
// rising, falling, equal and random values, with windows and buffer sizes
// changing on the way (larger, smaller, zero) and the history emptied once.
TEST(ScopeSlidingMaximum, MatchesAScanOfTheNewestSamples) {
    TVrSampleHistory history;
    TVrSlidingMaximum maximum;
    std::mt19937 random(7);
    std::size_t window = 171;
    int limit = 1024;
    int asked = 0;
    for (int i = 0; i < 6000; ++i) {
        int value;
        if (i < 500)
            value = i; // rising: every push replaces the whole queue
        else if (i < 1000)
            value = 1000 - i; // falling: the queue holds the whole window
        else if (i < 1200)
            value = 42;
        else
            value = static_cast<int>(random() % 2000001) - 1000000;
        if (i == 2000)
            window = 40;
        if (i == 2500)
            window = 1500; // wider than the buffer
        if (i == 3000)
            limit = 100; // trims at this push
        if (i == 3500)
            limit = 0; // empties the history
        if (i == 3501)
            limit = 1024;
        if (i == 4000)
            window = 0;
        if (i == 4100)
            window = 171;
        history.Push(value, limit);
        maximum.Pushed(value, history.Count());
        if (i % 7 == 0 || (i >= 1990 && i <= 2010) || i >= 3490) {
            std::optional<int> scanned;
            for (std::size_t k = 0; k < std::min(window, history.Count()); ++k)
                scanned = std::max(scanned.value_or(history.At(k)), history.At(k));
            ASSERT_EQ(maximum.Maximum(history, window), scanned) << "push " << i;
            ++asked;
        }
    }
    EXPECT_GT(asked, 2000);
}

} // namespace
} // namespace kz
