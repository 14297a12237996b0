// The scope's setters, AddValue and TimerTick: what they store and when
// they repaint.
#include <climits>
#include <stdexcept>

#include "ScopeFixture.h"

namespace kz::test {
namespace {

using ScopeBehaviour = ScopeFixture;

// Builds a bare TVrScope rather than using the fixture, so it sees the constructor's values before
// SetUp hides the grid, zeroes BaseOffset and resizes to 170 x 60.
TEST(ScopeDefaults, NewScopeHasTheDocumentedValues) {
    TVrScope scope;
    EXPECT_EQ(scope.size(), QSize(249, 137));
    EXPECT_EQ(scope.Color(), clBlack);
    EXPECT_TRUE(scope.AutoUpdate());
    EXPECT_EQ(scope.Interval(), 100);
    EXPECT_TRUE(scope.AnimateGrid());
    EXPECT_TRUE(scope.ShowGrid());
    EXPECT_EQ(scope.MaxValue(), 100);
    EXPECT_EQ(scope.MinValue(), 0);
    EXPECT_EQ(scope.Channels().Count(), 0);
    EXPECT_EQ(scope.Direction(), sdRightToLeft);
    EXPECT_EQ(scope.GridSize(), 16);
    EXPECT_EQ(scope.GridLineWidth(), 1);
    EXPECT_EQ(scope.GridColor(), clGreen);
    EXPECT_EQ(scope.BaseOffset(), 50);
    EXPECT_EQ(scope.BaseColor(), clLime);
    EXPECT_EQ(scope.Frequency(), 1);
    EXPECT_EQ(scope.BufferSize(), 999);
    EXPECT_TRUE(scope.Threaded());
    EXPECT_FALSE(scope.Active());
    EXPECT_FALSE(scope.OnNeedData());
    EXPECT_EQ(scope.BaseRow(), 68); // 137 high at 50 percent
    // The timer exists but is disabled; nothing runs yet.
    EXPECT_FALSE(scope.ScopeTimer().Enabled());
    EXPECT_FALSE(scope.ScopeTimer().TimerCreated());
    EXPECT_EQ(scope.Version(), "1.3");

    // A freshly added channel has no samples yet, so Samples() is the empty string rather than any
    // record.
    TVrChannel* channel = scope.Channels().Add();
    EXPECT_EQ(channel->Color(), clYellow);
    EXPECT_EQ(channel->Width(), 1);
    EXPECT_EQ(channel->Style(), gsLine);
    EXPECT_TRUE(channel->Visible());
    EXPECT_EQ(channel->Samples(), "");
}

// Out-of-range indexes are clamped rather than rejected: -1 lands on channel 0 and 7 on the last
// channel, 1, and each value becomes one 10-character record.
TEST_F(ScopeBehaviour, AddValueClampsTheChannelIndex) {
    scope->Channels().Add();
    scope->Channels().Add();
    scope->AddValue(-1, 10);
    scope->AddValue(7, 20);
    EXPECT_EQ(scope->Channels()[0]->Samples(), "0000000010");
    EXPECT_EQ(scope->Channels()[1]->Samples(), "0000000020");
}

// The baseline is taken again after Add, so whatever Add itself paints on the shown scope is not
// counted against AddValue.
TEST_F(ScopeBehaviour, AddValueRepaintsAtOnceButNotWithoutChannels) {
    const long long paints = scope->PaintCount();
    scope->AddValue(0, 10); // no channels: nothing at all
    EXPECT_EQ(scope->PaintCount(), paints);
    scope->Channels().Add();
    const long long afterAdd = scope->PaintCount();
    scope->AddValue(0, 10);
    scope->AddValue(0, 11);
    EXPECT_EQ(scope->PaintCount(), afterAdd + 2); // one full paint per sample
}

// Every setter here is refused: a maximum of 0 equals the minimum and -5 is below it, a minimum of
// 1000 equals the maximum and 2000 is above it, 1000 again is no change, and plus or minus
// 1000000000 would not fit a 10-character record. So neither bound changes and nothing paints.
TEST_F(ScopeBehaviour, RangeStaysValid) {
    scope->SetMaxValue(1000);
    const long long paints = scope->PaintCount();
    scope->SetMaxValue(0);  // equal to MinValue
    scope->SetMaxValue(-5); // below it
    scope->SetMinValue(1000);
    scope->SetMinValue(2000);
    scope->SetMaxValue(1000);       // unchanged
    scope->SetMaxValue(1000000000); // outside the 10-character records
    scope->SetMinValue(-1000000000);
    EXPECT_EQ(scope->MaxValue(), 1000);
    EXPECT_EQ(scope->MinValue(), 0);
    EXPECT_EQ(scope->PaintCount(), paints);
    // The minimum is set first because -999999999 is already below the current maximum of 1000;
    // each accepted change paints once, giving paints + 2.
    scope->SetMinValue(-999999999);
    scope->SetMaxValue(999999999);
    EXPECT_EQ(scope->MinValue(), -999999999);
    EXPECT_EQ(scope->MaxValue(), 999999999);
    EXPECT_EQ(scope->PaintCount(), paints + 2);
}

// Each value differs from the fixture's state (for example BaseOffset 0 to 20, MinValue 0 to -10,
// GridLineWidth 1 to 0), so the first call paints exactly once and the repeat paints nothing.
TEST_F(ScopeBehaviour, VisualSettersRepaintOnlyOnChange) {
    TVrChannel* channel = scope->Channels().Add();
    struct Step {
        const char* name;
        std::function<void()> set;
    };
    const Step steps[] = {
        {"GridSize", [&] { scope->SetGridSize(4); }},
        {"GridLineWidth", [&] { scope->SetGridLineWidth(0); }},
        {"GridColor", [&] { scope->SetGridColor(0x1F1F1F); }},
        {"BaseOffset", [&] { scope->SetBaseOffset(20); }},
        {"BaseColor", [&] { scope->SetBaseColor(clActiveCaption); }},
        {"Frequency", [&] { scope->SetFrequency(2); }},
        {"Direction", [&] { scope->SetDirection(sdLeftToRight); }},
        {"MinValue", [&] { scope->SetMinValue(-10); }},
        {"channel Color", [&] { channel->SetColor(clRed); }},
        {"channel Width", [&] { channel->SetWidth(2); }},
        {"channel Style", [&] { channel->SetStyle(gsBar); }},
        {"channel Visible", [&] { channel->SetVisible(false); }},
    };
    for (const Step& step : steps) {
        const long long before = scope->PaintCount();
        step.set();
        EXPECT_EQ(scope->PaintCount(), before + 1) << step.name;
        step.set(); // the same value again
        EXPECT_EQ(scope->PaintCount(), before + 1) << step.name << " twice";
    }
    // Plain stores: shown at the next paint.
    const long long before = scope->PaintCount();
    scope->SetShowGrid(false);
    scope->SetAnimateGrid(true);
    scope->SetBufferSize(10);
    scope->SetOnNeedData([](TVrScope*, int, int&) {});
    scope->SetGridSize(0);  // refused: the grid loops need a positive step
    scope->SetFrequency(0); // likewise
    // 101 is refused like the zero grid size and frequency, so the loop's values 4, 2 and 20
    // survive, as checked below.
    scope->SetBaseOffset(101);
    EXPECT_EQ(scope->PaintCount(), before);
    EXPECT_EQ(scope->GridSize(), 4);
    EXPECT_EQ(scope->Frequency(), 2);
    EXPECT_EQ(scope->BaseOffset(), 20);
}

// UpdateControl does not coalesce: two calls give two paints. While loading, setters, Add and
// AddValue all paint nothing, and EndLoading does not paint on its own; only the later
// UpdateControl adds one.
TEST_F(ScopeBehaviour, RepeatedUpdatesEachPaintButNotWhileLoading) {
    const long long paints = scope->PaintCount();
    scope->UpdateControl();
    scope->UpdateControl();
    EXPECT_EQ(scope->PaintCount(), paints + 2);
    scope->BeginLoading();
    scope->SetGridSize(8);
    scope->Channels().Add();
    scope->AddValue(0, 1);
    EXPECT_EQ(scope->PaintCount(), paints + 2);
    scope->EndLoading();
    scope->UpdateControl();
    EXPECT_EQ(scope->PaintCount(), paints + 3);
}

TEST_F(ScopeBehaviour, BufferSizeBoundsEveryChannel) {
    TVrChannel* channel = scope->Channels().Add();
    scope->SetMaxValue(999999999);
    scope->SetBufferSize(1024);
    for (int i = 1; i <= 1025; ++i)
        scope->AddValue(0, i);
    // 1025 pushes into a buffer of 1024 keep 1024 records of 10 characters each, newest (1025)
    // first.
    EXPECT_EQ(channel->Samples().size(), 10240u);
    EXPECT_EQ(channel->Samples().substr(0, 10), "0000001025");
    scope->SetBufferSize(10); // trims at the next push only
    EXPECT_EQ(channel->History().Count(), 1024u);
    // The lowered bound applies at this push: ten records remain, 1026 down to 1017.
    scope->AddValue(0, 1026);
    EXPECT_EQ(channel->Samples(), "0000001026000000102500000010240000001023000000102200000010210000"
                                  "001020000000101900000010180000001017");
    // With a buffer size of zero the push empties the history, the new sample included.
    scope->SetBufferSize(0);
    scope->AddValue(0, 5);
    EXPECT_EQ(channel->Samples(), "");
}

// The fixture switches animation off, so it is switched back on. With GridSize 16 and Frequency 1,
// right to left raises the phase by one per tick and wraps 16 to 0.
TEST_F(ScopeBehaviour, TimerTickAnimatesTheGridInBothDirections) {
    scope->SetAnimateGrid(true);
    std::vector<int> phases;
    for (int i = 0; i < 16; ++i) {
        scope->TimerTick();
        phases.push_back(scope->GridPhase());
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}));
    // Left to right counts down from 0, wrapping to 15, then 14 and 13; switching animation off
    // then freezes the phase at 13.
    scope->SetDirection(sdLeftToRight);
    phases.clear();
    for (int i = 0; i < 3; ++i) {
        scope->TimerTick();
        phases.push_back(scope->GridPhase());
    }
    EXPECT_EQ(phases, (std::vector<int>{15, 14, 13}));
    scope->SetAnimateGrid(false);
    scope->TimerTick();
    EXPECT_EQ(scope->GridPhase(), 13);
}

// Without a handler every tick pushes MinValue; -5 is recorded as "-000000005".
TEST_F(ScopeBehaviour, TimerTickAddsNeededDataOrMinValue) {
    scope->Channels().Add();
    scope->Channels().Add();
    scope->SetMinValue(-5);
    const long long paints = scope->PaintCount();
    scope->TimerTick(); // no handler: MinValue for every channel
    EXPECT_EQ(scope->PaintCount(), paints + 1);
    EXPECT_EQ(scope->Channels()[0]->Samples(), "-000000005");
    EXPECT_EQ(scope->Channels()[1]->Samples(), "-000000005");

    std::vector<std::pair<int, int>> calls;
    // The handler is called once per channel in order, with value preset to MinValue (-5). Its
    // answers are not clipped to the 0 .. 100 range: 500 is stored as is, while -2000000000 is
    // limited to the record's floor of -999999999.
    scope->SetOnNeedData([&](TVrScope* sender, int channel, int& value) {
        EXPECT_EQ(sender, scope.get());
        calls.emplace_back(channel, value);
        // Kept as they are, beyond the range in force, within the records'.
        value = channel == 0 ? 500 : -2000000000;
    });
    scope->TimerTick();
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, -5}, {1, -5}}));
    EXPECT_EQ(scope->Channels()[0]->Samples().substr(0, 10), "0000000500");
    EXPECT_EQ(scope->Channels()[1]->Samples().substr(0, 10), "-999999999");
}

// The handler's exception leaves TimerTick: channel 0 keeps the 7 it already received, channel 1
// gets nothing, and Painting() is false afterwards.
TEST_F(ScopeBehaviour, FailingNeedDataKeepsWhatWasPushed) {
    scope->Channels().Add();
    scope->Channels().Add();
    scope->SetOnNeedData([](TVrScope*, int channel, int& value) {
        if (channel == 1)
            throw std::runtime_error("no data");
        value = 7;
    });
    EXPECT_THROW(scope->TimerTick(), std::runtime_error);
    EXPECT_EQ(scope->Channels()[0]->Samples(), "0000000007");
    EXPECT_EQ(scope->Channels()[1]->Samples(), "");
    EXPECT_FALSE(scope->Painting());
}

// Unlike AddValue with no channels, a tick still advances the phase (0 to 1) and paints once.
TEST_F(ScopeBehaviour, NoChannelsTickOnlyMovesTheGrid) {
    scope->SetAnimateGrid(true);
    scope->SetShowGrid(true);
    const long long paints = scope->PaintCount();
    scope->TimerTick();
    EXPECT_EQ(scope->GridPhase(), 1);
    EXPECT_EQ(scope->PaintCount(), paints + 1);
}

// Nested TVrScopeUpdate scopes defer every repaint until the outermost ends, and then paint once
// for all four changes.
TEST_F(ScopeBehaviour, UpdateBatchRepaintsOnceAtTheEnd) {
    scope->Channels().Add();
    scope->Channels().Add();
    const long long paints = scope->PaintCount();
    {
        TVrScopeUpdate outer(*scope);
        scope->AddValue(0, 10);
        scope->AddValue(1, 20);
        {
            TVrScopeUpdate inner(*scope);
            scope->SetMaxValue(50);
            scope->SetScaleText(QStringLiteral("50 B/s"));
        }
        EXPECT_EQ(scope->PaintCount(), paints); // the inner end is not the last
    }
    EXPECT_EQ(scope->PaintCount(), paints + 1);
    EXPECT_EQ(scope->Channels()[1]->Samples(), "0000000020");
    {
        // A batch in which nothing changes ends without painting.
        TVrScopeUpdate nothing(*scope);
        scope->SetMaxValue(50); // unchanged: asks for no repaint
    }
    EXPECT_EQ(scope->PaintCount(), paints + 1);
    // The extra EndUpdate has no effect, and the following UpdateControl paints as usual.
    scope->EndUpdate(); // unbalanced: ignored
    scope->UpdateControl();
    EXPECT_EQ(scope->PaintCount(), paints + 2);
}

// The counts match ceil(width / frequency) + 1 when the width is positive: 170 / 4 gives 43 + 1 =
// 44, and 170 / 171 gives 1 + 1 = 2. A width of 0 gives 0.
TEST_F(ScopeBehaviour, VisibleSampleCountFollowsWidthAndFrequency) {
    struct Case {
        int width, frequency;
        std::size_t count;
    };
    const Case cases[] = {
        {170, 1, 171},     {170, 4, 44}, {170, 170, 2}, {170, 171, 2},
        {170, INT_MAX, 2}, {1, 1, 2},    {0, 1, 0},
    };
    for (const Case& c : cases) {
        scope->resize(c.width, 60);
        scope->SetFrequency(c.frequency);
        EXPECT_EQ(scope->VisibleSampleCount(), c.count) << c.width << " / " << c.frequency;
    }
}

// With Frequency 10, 170 columns show ceil(17) + 1 = 18 samples. Channel 1 gets 900 first and then
// 17 samples of 50, so 900 is the oldest visible one.
TEST_F(ScopeBehaviour, VisibleMaximumSeesOnlyWhatIsDrawn) {
    TVrChannel* down = scope->Channels().Add();
    TVrChannel* up = scope->Channels().Add();
    EXPECT_EQ(scope->VisibleMaximum(), std::nullopt);
    scope->SetFrequency(10); // 18 samples reach into 170 columns
    ASSERT_EQ(scope->VisibleSampleCount(), 18u);
    scope->AddValue(1, 900); // will scroll out
    for (int i = 0; i < 17; ++i) {
        scope->AddValue(0, 100 + i);
        scope->AddValue(1, 50);
    }
    EXPECT_EQ(scope->VisibleMaximum(), 900); // the 18th newest sample of channel 1
    // The 19th sample scrolls 900 out, leaving channel 0's newest value, 116, as the largest.
    scope->AddValue(1, 60);
    EXPECT_EQ(scope->VisibleMaximum(), 116);
    down->SetVisible(false); // hidden traces do not count
    EXPECT_EQ(scope->VisibleMaximum(), 60);
    // At Frequency 1, 171 samples are visible, covering all 19 of channel 1, so 900 counts again.
    scope->SetFrequency(1); // the whole history is visible again
    EXPECT_EQ(scope->VisibleMaximum(), 900);
    up->SetVisible(false);
    EXPECT_EQ(scope->VisibleMaximum(), std::nullopt);
}

// Frequency and GridSize near the top of int: the tick and the grid work in
// 64 bits, and the phase stays within one grid step.
TEST_F(ScopeBehaviour, TickAndGridAtTheTopOfInt) {
    // A bar channel at MaxValue fills the top row, away from the base line at 50 percent. The lime
    // check at column 85, the middle of 170, shows the base line still drawn after three ticks at
    // each extreme size and direction.
    scope->Channels().Add()->SetStyle(gsBar);
    scope->SetShowGrid(true);
    scope->SetAnimateGrid(true);
    scope->SetBaseOffset(50);
    const struct {
        int gridSize, frequency;
    } cases[] = {{INT_MAX, INT_MAX}, {INT_MAX, INT_MAX - 1}, {INT_MAX - 1, INT_MAX}, {4, INT_MAX}};
    for (const auto& c : cases) {
        for (const TScrolldirection direction : {sdRightToLeft, sdLeftToRight}) {
            scope->SetDirection(direction);
            scope->SetGridSize(c.gridSize);
            scope->SetFrequency(c.frequency);
            for (int i = 0; i < 3; ++i) {
                scope->TimerTick();
                scope->AddValue(0, 100); // along the top row, away from the base line
                // The phase must stay within one grid step: 0 .. gridSize right to left, 1 ..
                // gridSize left to right.
                EXPECT_GE(scope->GridPhase(), direction == sdRightToLeft ? 0 : 1);
                EXPECT_LE(scope->GridPhase(), c.gridSize);
            }
            EXPECT_EQ(At(85, scope->BaseRow()), Rgb(clLime)) << c.gridSize << " " << c.frequency;
        }
    }
    // Frequency 3 on a grid of 4, right to left: 3, 2, 1, 0 as 3 mod 4 steps.
    scope->SetDirection(sdRightToLeft);
    scope->SetGridSize(4);
    scope->SetFrequency(3);
    // Brings the phase back to 0 so the sequence below starts at a known value. Each tick adds 3
    // mod 4: 0 + 3 = 3, 6 gives 2, 5 gives 1, 4 gives 0.
    while (scope->GridPhase() != 0)
        scope->TimerTick();
    std::vector<int> phases;
    for (int i = 0; i < 4; ++i) {
        scope->TimerTick();
        phases.push_back(scope->GridPhase());
    }
    EXPECT_EQ(phases, (std::vector<int>{3, 2, 1, 0}));
}

} // namespace
} // namespace kz::test
