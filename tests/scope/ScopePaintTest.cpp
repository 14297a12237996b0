// Pixels of the scope's picture, read from its off-screen image.
#include <cmath>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include <QPainter>

#include "ScopeFixture.h"
#include "VrScaling.h"
#include "VrScopeCanvas.h"

namespace kz::test {
namespace {

using ScopePaint = ScopeFixture;

TEST_F(ScopePaint, ImageMatchesControlAtScaleOne) {
    scope->UpdateControl();
    EXPECT_EQ(scope->ImageBitmap().size(), QSize(170, 60));
    EXPECT_EQ(scope->ImageBitmap().devicePixelRatio(), 1.0);
    EXPECT_EQ(scope->grab().toImage().devicePixelRatio(), 1.0);
}

TEST_F(ScopePaint, MainWindowLattice) {
    // The main window's grid: size 4, thinnest pen, base line on the bottom
    // row, vertical lines fixed at x = 0, 4, 8, ...
    const TColor grid = 0x1F1F1F, base = clBlue;
    scope->SetGridSize(4);
    scope->SetGridLineWidth(0);
    scope->SetGridColor(grid);
    scope->SetBaseColor(base);
    scope->SetShowGrid(true);
    scope->UpdateControl();
    int wrong = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 170; ++x) {
            const TColor expected = y == 59                           ? base
                                    : x % 4 == 0 || (59 - y) % 4 == 0 ? grid
                                                                      : clBlack;
            if (At(x, y) != Rgb(expected) && ++wrong < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ScopePaint, GridFollowsBaseOffsetAndPhase) {
    // Default scope values on a 170 x 60 control: grid 16, base line at
    // 50 percent (row 29), lines above and below it at multiples of 16.
    scope->SetShowGrid(true);
    scope->SetBaseOffset(50);
    scope->SetGridLineWidth(0);
    scope->SetAnimateGrid(true);
    scope->TimerTick(); // GridPhase 1: vertical lines at x = 15, 31, ...
    ASSERT_EQ(scope->GridPhase(), 1);
    EXPECT_EQ(Column(15, clGreen), std::string(29, '#') + "." + std::string(30, '#'));
    EXPECT_EQ(At(0, 28), Rgb(clBlack));
    EXPECT_EQ(At(1, 13), Rgb(clGreen)); // 29 - 16
    EXPECT_EQ(At(1, 45), Rgb(clGreen)); // 29 + 16
    EXPECT_EQ(At(1, 29), Rgb(clLime));  // the base line
    EXPECT_EQ(At(1, 30), Rgb(clBlack));
}

// The three-sample history of the example: 25, then 50, then 100 (newest).
// Rows: 100 -> 0, 50 -> 30, 25 -> 45; base row 59.
void FeedExample(TVrScope& scope, int channel) {
    for (const int v : {25, 50, 100})
        scope.AddValue(channel, v);
}

TEST_F(ScopePaint, BarTraceOfThreeSamples) {
    AddChannel(clRed, gsBar);
    FeedExample(*scope, 0);
    // Steps 170 -> 169, 169 -> 168, 168 -> 167 joined by risers, then the drop
    // to the base row at x = 167. Square caps paint both ends of each line,
    // so each riser meets its step (a flat cap would leave (169, 30) dark).
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 30));
    EXPECT_EQ(Column(168, clRed), Span(60, 30, 45));
    EXPECT_EQ(Column(167, clRed), Span(60, 45, 59));
    EXPECT_TRUE(Blank(0, 166));
}

TEST_F(ScopePaint, LineTraceOfThreeSamples) {
    AddChannel(clRed, gsLine);
    FeedExample(*scope, 0);
    // Points at x = 170 (row 0), 169 (row 30), 168 (row 45), then the drop to
    // the base row at x = 167. Qt's thin-line stroker puts a slope one column
    // wide almost wholly into its left column: only row 0 of the first slope
    // lands at x = 170, outside the image.
    EXPECT_EQ(Column(169, clRed), Span(60, 1, 30));
    EXPECT_EQ(Column(168, clRed), Span(60, 31, 45));
    EXPECT_EQ(Column(167, clRed), Span(60, 46, 59));
    EXPECT_TRUE(Blank(0, 166));
}

TEST_F(ScopePaint, WidePenGoesThroughThePainter) {
    TVrChannel* channel = AddChannel(clRed, gsBar);
    channel->SetWidth(3);
    FeedExample(*scope, 0);
    // The riser at x = 169 is three pixels wide, centred on its column; so
    // is the next one at x = 168, a step further down.
    EXPECT_EQ(At(168, 15), Rgb(clRed));
    EXPECT_EQ(At(169, 15), Rgb(clRed));
    EXPECT_EQ(At(167, 15), Rgb(clBlack));
    EXPECT_EQ(At(167, 40), Rgb(clRed));
    EXPECT_TRUE(Blank(0, 164));
}

TEST_F(ScopePaint, PaintDoesNotWriteIntoAnEarlierCopy) {
    AddChannel(clRed, gsBar);
    scope->UpdateControl();
    const QImage before = scope->ImageBitmap(); // shares the pixels until written
    scope->AddValue(0, 100);
    EXPECT_EQ(before.pixel(169, 10) & 0xFFFFFF, Rgb(clBlack));
    EXPECT_EQ(At(169, 10), Rgb(clRed));
}

TEST_F(ScopePaint, ChannelOneIsPaintedOverChannelZero) {
    AddChannel(clRed, gsBar);
    AddChannel(clLime, gsBar);
    scope->AddValue(0, 100); // column 169, rows 0 .. 59
    scope->AddValue(1, 50);  // column 169, rows 30 .. 59
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 29));
    EXPECT_EQ(Column(169, clLime), Span(60, 30, 59));
}

TEST_F(ScopePaint, ValuesKeepTheirOwnValueAndAreDrawnAtTheEdge) {
    TVrChannel* channel = AddChannel(clRed, gsBar);
    scope->SetMaxValue(1000);
    scope->AddValue(0, 5000); // above the range: stored as it is, drawn on the top row
    EXPECT_EQ(channel->Samples(), "0000005000");
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 59)); // riser from the top to the drop
    scope->AddValue(0, -3); // below it: drawn at row 60, just below the image
    EXPECT_EQ(channel->Samples(), "-0000000030000005000");
    // A riser from below the image up to the top and back down.
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 59));
    EXPECT_EQ(Column(168, clRed), Span(60, 0, 59));
    EXPECT_TRUE(Blank(0, 167));
    // Only the records' range limits a value, with no narrowing on the way.
    scope->AddValue(0, std::int64_t{1} << 40);
    scope->AddValue(0, -(std::int64_t{1} << 40));
    scope->AddValue(0, std::int64_t{1} << 32); // would be 0 as a 32-bit int
    EXPECT_EQ(channel->Samples().substr(0, 30), "0999999999-9999999990999999999");
    // A larger range draws the stored values in proportion.
    scope->SetMaxValue(10000);
    scope->AddValue(0, 5000);
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 30)); // from 5000 (row 30) up to the top
}

TEST_F(ScopePaint, HistoryIsRescaledWhenMaxValueChanges) {
    AddChannel(clRed, gsBar);
    scope->SetMaxValue(51200);
    scope->AddValue(0, 51200);
    scope->AddValue(0, 512); // 1 percent: below the image
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 59));
    scope->SetMaxValue(1024); // repaints: 512 is now half way, 51200 far above
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 30));
    EXPECT_EQ(Column(168, clRed), Span(60, 0, 59));
    scope->SetMaxValue(51200);
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 59));
}

TEST_F(ScopePaint, HiddenChannelKeepsGrowing) {
    TVrChannel* channel = AddChannel(clRed, gsBar);
    scope->AddValue(0, 100);
    const long long paints = scope->PaintCount();
    channel->SetVisible(false); // repaints at once
    EXPECT_EQ(scope->PaintCount(), paints + 1);
    EXPECT_TRUE(Blank(0, 169));
    scope->AddValue(0, 50);
    EXPECT_EQ(channel->History().Count(), 2u);
    EXPECT_TRUE(Blank(0, 169));
    channel->SetVisible(true);
    EXPECT_EQ(Column(169, clRed), Span(60, 0, 30));
    EXPECT_EQ(Column(168, clRed), Span(60, 0, 59));
}

TEST_F(ScopePaint, LeftToRightDrawsNewestAtTheLeftEdge) {
    AddChannel(clRed, gsBar);
    scope->SetDirection(sdLeftToRight);
    // An empty history: one short segment on the base row, x = 0 .. 1.
    scope->UpdateControl();
    EXPECT_EQ(At(0, 59), Rgb(clRed));
    EXPECT_EQ(At(1, 59), Rgb(clRed));
    EXPECT_TRUE(Blank(2, 169));
    FeedExample(*scope, 0);
    // Steps 0 -> 1 (row 0), 1 -> 2 (row 30), 2 -> 3 (row 45), drop at x = 3.
    EXPECT_EQ(Column(2, clRed), Span(60, 30, 45));
    EXPECT_EQ(Column(3, clRed), Span(60, 45, 59));
    EXPECT_TRUE(Blank(4, 169));
}

TEST_F(ScopePaint, EmptyHistoryRightToLeftPaintsNothing) {
    AddChannel(clRed, gsLine);
    scope->UpdateControl();
    EXPECT_TRUE(Blank(0, 169));
}

TEST_F(ScopePaint, ShowGridOffHidesGridAndBaseLineAtTheNextPaint) {
    scope->SetShowGrid(true);
    scope->UpdateControl();
    EXPECT_EQ(At(0, 59), Rgb(clLime));
    const long long paints = scope->PaintCount();
    scope->SetShowGrid(false); // no repaint of its own
    EXPECT_EQ(scope->PaintCount(), paints);
    EXPECT_EQ(At(0, 59), Rgb(clLime));
    scope->UpdateControl();
    EXPECT_TRUE(Blank(0, 169));
}

TEST_F(ScopePaint, ResizeRedrawsTheWholeImage) {
    scope->SetShowGrid(true);
    scope->UpdateControl();
    scope->resize(120, 40);
    scope->SetColor(clMaroon); // invalidates; the next repaint shows it
    scope->UpdateControl();
    ASSERT_EQ(scope->ImageBitmap().size(), QSize(120, 40));
    EXPECT_EQ(At(119, 0), Rgb(clMaroon));
    EXPECT_EQ(At(0, 39), Rgb(clLime)); // base line on the new bottom row
}

// The lattice is replayed from the last paint while nothing it depends on
// has changed: after each change the picture equals that of a new scope
// given the same changes.
TEST_F(ScopePaint, BackgroundFollowsEveryChangeAfterAPaint) {
    using Change = std::function<void(TVrScope&)>;
    const std::vector<std::pair<const char*, Change>> steps = {
        {"grid shown", [](TVrScope& s) { s.SetShowGrid(true); }},
        {"grid colour", [](TVrScope& s) { s.SetGridColor(clRed); }},
        {"base colour", [](TVrScope& s) { s.SetBaseColor(clBlue); }},
        {"background", [](TVrScope& s) { s.SetColor(clMaroon); }},
        {"grid size", [](TVrScope& s) { s.SetGridSize(5); }},
        {"grid phase",
         [](TVrScope& s) {
             s.SetAnimateGrid(true);
             s.TimerTick();
         }},
        {"base offset", [](TVrScope& s) { s.SetBaseOffset(30); }},
        {"pen width", [](TVrScope& s) { s.SetGridLineWidth(3); }},
        {"size", [](TVrScope& s) { s.resize(150, 50); }},
        {"grid hidden", [](TVrScope& s) { s.SetShowGrid(false); }},
    };
    scope->UpdateControl();
    std::vector<Change> applied;
    for (const auto& [name, change] : steps) {
        change(*scope);
        applied.push_back(change);
        scope->UpdateControl();
        TVrScope fresh;
        fresh.resize(170, 60);
        fresh.SetShowGrid(false);
        fresh.SetAnimateGrid(false);
        fresh.SetBaseOffset(0);
        for (const Change& earlier : applied)
            earlier(fresh);
        QImage target(fresh.size(), QImage::Format_RGB32);
        QPainter painter(&target);
        fresh.PaintTo(painter);
        EXPECT_EQ(scope->ImageBitmap(), fresh.ImageBitmap()) << name;
    }
}

// The grid against its documented loops drawn line by line with Qt's own
// painter (vertical lines from x = -GridPhase by GridSize while x <= Width,
// horizontal lines at whole GridSize steps above and below the base line,
// the base line last), over a table of layouts at the edges: controls one
// or a few pixels across, a line on the last row or column, a phase of a
// whole GridSize, wide pens reaching in from x = Width, the grid off. One
// scope goes through the whole table, so that a picture kept from the
// layout before (the replayed background) shows up as well.
TEST(ScopeGridLayout, GridMatchesItsLinesDrawnByThePainter) {
    struct Layout {
        const char* name;
        int width, height, gridSize, baseOffset, lineWidth;
        TScrolldirection direction;
        int ticks, frequency; // animated grid: ticks taken at that Frequency
        bool showGrid;
    };
    const Layout layouts[] = {
        {"main window", 170, 60, 4, 0, 0, sdRightToLeft, 0, 1, true},
        {"one pixel", 1, 1, 4, 0, 0, sdRightToLeft, 0, 1, true},
        {"one column", 1, 9, 4, 50, 1, sdRightToLeft, 0, 1, true},
        {"one row", 9, 1, 4, 0, 0, sdRightToLeft, 0, 1, true},
        {"two by two", 2, 2, 1, 0, 0, sdRightToLeft, 0, 1, true},
        {"line on the last column", 5, 5, 4, 0, 0, sdRightToLeft, 0, 1, true},
        {"line on the last row below the base", 9, 17, 4, 50, 0, sdRightToLeft, 0, 1, true},
        {"odd size, base in the middle", 13, 11, 3, 50, 1, sdRightToLeft, 0, 1, true},
        {"grid off", 13, 11, 3, 50, 1, sdRightToLeft, 0, 1, false},
        {"phase of a whole grid size", 12, 8, 4, 0, 0, sdLeftToRight, 1, 4, true},
        {"phase of one", 12, 8, 4, 0, 0, sdRightToLeft, 1, 1, true},
        {"phase of three", 12, 8, 4, 25, 0, sdRightToLeft, 3, 1, true},
        {"wide pen, line at x = Width", 8, 8, 4, 0, 2, sdRightToLeft, 0, 1, true},
        {"wide pen, odd", 9, 9, 3, 50, 3, sdRightToLeft, 0, 1, true},
        {"grid larger than the control", 5, 4, 16, 50, 0, sdRightToLeft, 0, 1, true},
        {"base line above the image", 10, 10, 4, 100, 0, sdRightToLeft, 0, 1, true},
        {"grid on again", 170, 60, 4, 0, 0, sdRightToLeft, 0, 1, true},
        {"grid off again", 170, 60, 4, 0, 0, sdRightToLeft, 0, 1, false},
    };
    const QColor background(0x20, 0x10, 0x08), grid(0xC0, 0xC0, 0xC0), base(0x40, 0x80, 0xFF);
    TVrScope scope;
    scope.SetColor(FromQColor(background));
    scope.SetGridColor(FromQColor(grid));
    scope.SetBaseColor(FromQColor(base));
    for (const Layout& l : layouts) {
        scope.resize(l.width, l.height);
        scope.SetGridSize(l.gridSize);
        scope.SetBaseOffset(l.baseOffset);
        scope.SetGridLineWidth(l.lineWidth);
        scope.SetShowGrid(l.showGrid);
        scope.SetDirection(l.direction);
        scope.SetFrequency(l.frequency);
        // Back to phase 0 (right to left, a whole turn), then the ticks.
        scope.SetAnimateGrid(true);
        while (scope.GridPhase() != 0) {
            scope.SetDirection(sdRightToLeft);
            scope.SetFrequency(1);
            scope.TimerTick();
        }
        scope.SetDirection(l.direction);
        scope.SetFrequency(l.frequency);
        for (int i = 0; i < l.ticks; ++i)
            scope.TimerTick();
        scope.SetAnimateGrid(false);
        const int phase = scope.GridPhase();
        QImage target(l.width, l.height, QImage::Format_RGB32);
        QPainter painter(&target);
        scope.PaintTo(painter);

        QImage expected(l.width, l.height, QImage::Format_RGB32);
        expected.fill(background);
        if (l.showGrid) {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(grid, l.lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            const int w = l.width, h = l.height, step = l.gridSize;
            const int baseRow = BaseRowFor(h, l.baseOffset);
            for (int x = -phase; x <= w; x += step)
                p.drawLine(x, 0, x, h);
            for (int y = baseRow - step; y >= -step && baseRow >= 0; y -= step)
                p.drawLine(0, y, w, y);
            for (int y = baseRow + step; y <= h + step; y += step)
                p.drawLine(0, y, w, y);
            p.setPen(QPen(base, l.lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawLine(0, baseRow, w, baseRow);
        }
        EXPECT_EQ(scope.ImageBitmap(), expected) << l.name << ", phase " << phase;
    }
}

QImage Picture(TVrScope& scope) {
    QImage target(scope.size(), QImage::Format_RGB32);
    QPainter painter(&target);
    scope.PaintTo(painter);
    return scope.ImageBitmap().copy();
}

// The area style: the line of the line style, in full colour and on the
// same pixels; below its lowest pixel in each column from the newest sample
// to the oldest, down to the bottom row, every pixel is the paler shade of
// the trace over what lies beneath (background or grid); nothing else
// changes, nothing above the line. Over a table of layouts: the meter's
// (one pixel per sample), wider steps, left to right, a wide pen, a white
// background, the grid under the area, short histories, samples beyond the
// range and at zero.
TEST(ScopeArea, AreaIsTheLineOverItsRegionInAPalerShade) {
    struct Case {
        const char* name;
        int width, height, frequency;
        TScrolldirection direction;
        int penWidth, samples;
        QRgb background;
        bool grid;
    };
    const Case cases[] = {
        {"meter", 170, 60, 1, sdRightToLeft, 1, 400, 0x000000, false},
        {"meter with grid", 170, 60, 1, sdRightToLeft, 0, 400, 0x000000, true},
        {"white background", 170, 60, 1, sdRightToLeft, 1, 90, 0xFFFFFF, true},
        {"short history", 170, 60, 1, sdRightToLeft, 1, 5, 0x000000, false},
        {"two samples", 40, 20, 1, sdRightToLeft, 1, 2, 0x102030, false},
        {"step of three", 97, 33, 3, sdRightToLeft, 1, 60, 0x000000, true},
        {"left to right", 97, 33, 2, sdLeftToRight, 1, 30, 0x000000, false},
        {"wide pen", 120, 50, 4, sdRightToLeft, 3, 40, 0x000000, true},
        {"wide pen at one pixel", 120, 50, 1, sdRightToLeft, 2, 200, 0x000000, false},
    };
    const TColor trace = 0x3080FF; // an orange, unlike every background and the grid
    std::mt19937 random(5);
    for (const Case& c : cases) {
        TVrScope scope;
        scope.resize(c.width, c.height);
        scope.SetAnimateGrid(false);
        scope.SetShowGrid(c.grid);
        scope.SetGridSize(4);
        scope.SetGridColor(0x404040);
        scope.SetBaseColor(0x606060);
        scope.SetBaseOffset(0);
        scope.SetColor(FromQColor(QColor(c.background)));
        scope.SetMaxValue(1000);
        scope.SetFrequency(c.frequency);
        scope.SetDirection(c.direction);
        const QImage under = Picture(scope);
        TVrChannel* channel = scope.Channels().Add();
        channel->SetColor(trace);
        channel->SetWidth(c.penWidth);
        for (int i = 0; i < c.samples; ++i) {
            const int pick = static_cast<int>(random() % 10);
            // Mostly inside the range; some at zero, some above the top.
            scope.AddValue(0, pick == 0 ? 0 : pick == 1 ? 1500 : static_cast<int>(random() % 1000));
        }
        channel->SetStyle(gsLine);
        const QImage line = Picture(scope);
        channel->SetStyle(gsArea);
        const QImage area = Picture(scope);

        const QRgb full = ToQColor(trace).rgb() & 0xFFFFFF;
        const auto px = [](const QImage& image, int x, int y) {
            return image.pixel(x, y) & 0xFFFFFF;
        };
        // The columns from the newest sample to the oldest.
        const long long reach = static_cast<long long>(c.samples - 1) * c.frequency;
        const long long first = c.direction == sdRightToLeft ? c.width - reach : 0;
        const long long last = c.direction == sdRightToLeft ? c.width : reach;
        int filled = 0, wrong = 0;
        for (int x = 0; x < c.width; ++x) {
            int lowest = -1;
            for (int y = 0; y < c.height; ++y)
                if (px(line, x, y) == full)
                    lowest = y;
            const bool inside = x >= first && x <= last && lowest >= 0;
            for (int y = 0; y < c.height; ++y) {
                const QRgb below = px(under, x, y);
                QRgb expected = px(line, x, y);
                if (expected != full && inside && y > lowest) {
                    expected = TVrScope::AreaShade(full, below) & 0xFFFFFF;
                    ++filled;
                }
                if (px(area, x, y) != expected && ++wrong <= 3)
                    ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << px(area, x, y) << ", not " << expected;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_GT(filled, c.samples) << c.name; // the area is really there
    }
    // The shade: two fifths of the trace's colour over three of what lies
    // beneath; lighter than the line on a light background, dimmer on a
    // dark one, always between the two.
    EXPECT_EQ(TVrScope::AreaShade(qRgb(255, 0, 0), qRgb(255, 255, 255)) & 0xFFFFFF, 0xFF9999u);
    EXPECT_EQ(TVrScope::AreaShade(qRgb(255, 0, 0), qRgb(0, 0, 0)) & 0xFFFFFF, 0x660000u);
    EXPECT_EQ(TVrScope::AreaShade(qRgb(0, 255, 0), qRgb(0x1F, 0x1F, 0x1F)) & 0xFFFFFF, 0x137913u);
}

// Two area traces: every fill lies under every line, so the download's line
// stays whole where the upload's area rises above it, and the upload's
// area over the download's is its shade over that shade.
TEST(ScopeArea, NoAreaCoversALine) {
    TVrScope scope;
    scope.resize(170, 60);
    scope.SetShowGrid(false);
    scope.SetAnimateGrid(false);
    scope.SetBaseOffset(0);
    scope.SetMaxValue(100);
    scope.Channels().Add()->SetColor(clRed);
    scope.Channels().Add()->SetColor(clLime);
    for (int i = 0; i < 100; ++i) {
        scope.AddValue(0, 40 + (i % 20));    // download
        scope.AddValue(1, i < 50 ? 20 : 80); // upload: under, then over it
    }
    const QImage lines = Picture(scope);
    scope.Channels()[0]->SetStyle(gsArea);
    scope.Channels()[1]->SetStyle(gsArea);
    const QImage areas = Picture(scope);
    int linePixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 170; ++x) {
            const QRgb pixel = lines.pixel(x, y) & 0xFFFFFF;
            if (pixel == 0xFF0000 || pixel == 0x00FF00) {
                ++linePixels;
                EXPECT_EQ(areas.pixel(x, y) & 0xFFFFFF, pixel) << x << ", " << y;
            }
        }
    EXPECT_GT(linePixels, 200);
    // Low in the oldest columns both areas lie on black: green over red.
    const QRgb red = TVrScope::AreaShade(qRgb(255, 0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(areas.pixel(120, 58), TVrScope::AreaShade(qRgb(0, 255, 0), red));
    EXPECT_EQ(areas.pixel(10, 0) & 0xFFFFFF, 0u); // left of the oldest sample: background
}

TEST(ScopeSize, EmptyControlPaintsWithoutError) {
    TVrScope scope;
    scope.resize(0, 0);
    QImage target(1, 1, QImage::Format_RGB32);
    QPainter painter(&target);
    scope.PaintTo(painter);
    EXPECT_EQ(scope.PaintCount(), 1);
    EXPECT_TRUE(scope.ImageBitmap().isNull());
}

// The full-scale text in the top-left corner, over the traces, in the grid
// colour brightened against a dark background.
TEST_F(ScopePaint, ScaleTextInTheTopLeftCorner) {
    const auto textPixels = [this](int right, int bottom) {
        int count = 0;
        for (int y = 0; y <= bottom; ++y)
            for (int x = 0; x <= right; ++x)
                if (qGray(scope->ImageBitmap().pixel(x, y)) >= 0x60)
                    ++count;
        return count;
    };
    AddChannel(clRed, gsBar);
    scope->SetGridColor(0x1F1F1F);
    scope->UpdateControl();
    EXPECT_EQ(textPixels(169, 59), 0);
    for (int i = 0; i < 170; ++i)
        scope->AddValue(0, 100); // a red line along the top row
    scope->SetScaleText(QStringLiteral("5 MB/s"));
    const int inCorner = textPixels(50, 12);
    EXPECT_GT(inCorner, 20);
    EXPECT_EQ(textPixels(169, 59), inCorner); // nowhere else
    EXPECT_EQ(At(160, 0), Rgb(clRed));
    scope->SetScaleText(QString());
    EXPECT_EQ(textPixels(169, 59), 0);

    // The grid's hue, at a value that reads against the background.
    const QColor onBlack = TVrScope::ScaleTextColor(QColor(0x1F, 0x1F, 0x1F), Qt::black);
    EXPECT_GE(onBlack.value(), 0xB0);
    EXPECT_EQ(onBlack.saturation(), 0);
    const QColor green = TVrScope::ScaleTextColor(QColor(0, 0x40, 0), Qt::black);
    EXPECT_EQ(green.rgb(), QColor::fromHsv(120, 255, 0xB0).rgb());
    EXPECT_LE(TVrScope::ScaleTextColor(QColor(0xE0, 0xE0, 0xE0), Qt::white).value(), 0x50);
    EXPECT_EQ(TVrScope::ScaleTextColor(Qt::white, Qt::black).rgb(), QColor(Qt::white).rgb());
}

// WCAG's figures: black on white is 21:1, a colour against itself 1:1, and
// the luminance of a mid grey and of pure primaries.
TEST(ScaleTextContrast, LuminanceAndRatioFollowTheDefinition) {
    EXPECT_DOUBLE_EQ(TVrScope::RelativeLuminance(Qt::black), 0.0);
    EXPECT_DOUBLE_EQ(TVrScope::RelativeLuminance(Qt::white), 1.0);
    EXPECT_NEAR(TVrScope::RelativeLuminance(QColor(255, 0, 0)), 0.2126, 1e-12);
    EXPECT_NEAR(TVrScope::RelativeLuminance(QColor(0, 255, 0)), 0.7152, 1e-12);
    EXPECT_NEAR(TVrScope::RelativeLuminance(QColor(0, 0, 255)), 0.0722, 1e-12);
    EXPECT_NEAR(TVrScope::RelativeLuminance(QColor(0x77, 0x77, 0x77)), 0.18447, 1e-4);
    EXPECT_NEAR(TVrScope::ContrastRatio(Qt::black, Qt::white), 21.0, 1e-12);
    EXPECT_NEAR(TVrScope::ContrastRatio(Qt::white, Qt::black), 21.0, 1e-12);
    EXPECT_DOUBLE_EQ(TVrScope::ContrastRatio(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)),
                     1.0);
}

// The scale text against every background of a table, with grid colours
// that read and that do not: the colour chosen reaches 4.5:1 and keeps the
// grid's hue unless it had to go all the way to white or black; the
// defaults read as they did; and the picture's text is drawn in the colour
// chosen.
TEST(ScaleTextContrast, TextReadsAgainstEveryBackground) {
    const QRgb backgrounds[] = {
        0x000000, 0xFFFFFF, 0x777777, 0x767676, 0x808080, 0x3C3C3C, 0xC0C0C0, 0xFF0000,
        0x00FF00, 0x0000FF, 0x000080, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x1F1F1F, 0x8000FF,
    };
    const QRgb grids[] = {
        0x1F1F1F, 0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080,
        0x404000, 0xFFFF80, 0x004040, 0x777777, 0xC0C0C0, 0x000080, 0x8000FF,
    };
    for (const QRgb background : backgrounds)
        for (const QRgb grid : grids) {
            const QColor chosen = TVrScope::ScaleTextColor(QColor(grid), QColor(background));
            const double ratio = TVrScope::ContrastRatio(chosen, QColor(background));
            EXPECT_GE(ratio, 4.5) << std::hex << "grid " << grid << " on " << background << ": "
                                  << chosen.name().toStdString() << " " << std::dec << ratio;
            EXPECT_EQ(chosen.alpha(), 255);
            const int hue = QColor(grid).hsvHue();
            if (hue >= 0 && chosen.hsvSaturation() > 0) {
                EXPECT_NEAR(chosen.hsvHue(), hue, 2) << std::hex << grid << " on " << background;
            }
        }
    // The meter's defaults: the faint grid on black gives the light grey it
    // always gave; the default trace colours as grids read as they are.
    EXPECT_EQ(TVrScope::ScaleTextColor(QColor(0x1F1F1F), Qt::black).rgb(), qRgb(0xB0, 0xB0, 0xB0));
    EXPECT_EQ(TVrScope::ScaleTextColor(QColor(0x00FF00), Qt::black).rgb(), QColor(0x00FF00).rgb());
    EXPECT_EQ(TVrScope::ScaleTextColor(QColor(0xFF0000), Qt::black).rgb(), QColor(0xFF0000).rgb());
    EXPECT_EQ(TVrScope::ScaleTextColor(Qt::black, Qt::white).rgb(), QColor(Qt::black).rgb());

    // Drawn: every pixel of the text is the colour chosen over the
    // background at some coverage (the glyphs are antialiased), so a text
    // drawn in the grid's own colour, or in any other, shows.
    for (const auto& [background, grid] :
         {std::pair<QRgb, QRgb>{0x000000, 0x0000FF}, {0x808080, 0x1F1F1F}, {0xFFFFFF, 0xFFFF80}}) {
        TVrScope scope;
        scope.resize(170, 60);
        scope.SetShowGrid(false);
        scope.SetColor(FromQColor(QColor(background)));
        scope.SetGridColor(FromQColor(QColor(grid)));
        scope.SetScaleText(QStringLiteral("500 KB/s"));
        const QImage picture = Picture(scope);
        const QColor chosen = TVrScope::ScaleTextColor(QColor(grid), QColor(background));
        const QColor back(background);
        int textPixels = 0, strong = 0, off = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 60; ++x) {
                const QColor pixel(picture.pixel(x, y));
                if (pixel == back)
                    continue;
                ++textPixels;
                // The coverage that puts the pixel on the line from the
                // background to the colour chosen, read off the channel
                // that moves most.
                double coverage = 0, most = 0;
                for (const auto& [b, c, p] : {std::tuple{back.red(), chosen.red(), pixel.red()},
                                              {back.green(), chosen.green(), pixel.green()},
                                              {back.blue(), chosen.blue(), pixel.blue()}})
                    if (std::abs(c - b) > most) {
                        most = std::abs(c - b);
                        coverage = static_cast<double>(p - b) / (c - b);
                    }
                const auto near = [&](int b, int c, int p) {
                    return std::abs(b + coverage * (c - b) - p) <= 3;
                };
                off += !(coverage >= -0.02 && coverage <= 1.02 &&
                         near(back.red(), chosen.red(), pixel.red()) &&
                         near(back.green(), chosen.green(), pixel.green()) &&
                         near(back.blue(), chosen.blue(), pixel.blue()));
                strong += coverage >= 0.8;
            }
        EXPECT_GT(textPixels, 30) << std::hex << grid << " on " << background;
        EXPECT_GT(strong, 5) << std::hex << grid << " on " << background;
        EXPECT_EQ(off, 0) << std::hex << grid << " on " << background;
    }
}

QImage BlackImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

void PainterLine(QImage& image, QColor color, QPoint from, QPoint to) {
    QPainter painter(&image);
    painter.setPen(QPen(color, 0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawLine(from, to);
}

// A thin line between neighbouring columns, filled straight into the image
// (and noted as runs), paints exactly the pixels of Qt's own stroker, for
// every pair of rows in and around the image, both ways.
TEST(ScopeCanvas, NeighbouringColumnLinesMatchThePainter) {
    int compared = 0;
    for (const bool runs : {false, true})
        for (const int dx : {1, -1})
            for (int y0 = -4; y0 <= 64; ++y0)
                for (int y1 = -4; y1 <= 64; ++y1) {
                    QImage expected = BlackImage(12, 60);
                    PainterLine(expected, Qt::white, QPoint(5, y0), QPoint(5 + dx, y1));
                    QImage actual = BlackImage(12, 60);
                    {
                        QPainter painter(&actual);
                        TVrScopeCanvas canvas(painter, actual);
                        canvas.SetPen(clWhite, 0);
                        if (runs)
                            canvas.BeginSpans();
                        canvas.MoveTo(5, y0);
                        canvas.LineTo(5 + dx, y1);
                    }
                    ASSERT_EQ(actual, expected) << runs << " " << dx << " " << y0 << " " << y1;
                    ++compared;
                }
    EXPECT_EQ(compared, 2 * 2 * 69 * 69);
}

// The traces at one pixel per sample (drawn as runs of rows) against the
// same polylines drawn segment by segment with Qt's painter: random
// histories, both styles, samples beyond the range, short histories, base
// lines in and above the image.
TEST(ScopeCanvas, TracesAtOnePixelPerSampleMatchThePainter) {
    std::mt19937 random(11);
    struct Case {
        int width, height, baseOffset, samples;
        TGraphStyle down, up;
    };
    const Case cases[] = {
        {170, 60, 0, 400, gsBar, gsBar},  {170, 60, 0, 400, gsLine, gsLine},
        {170, 60, 0, 50, gsBar, gsLine},  {97, 33, 30, 400, gsLine, gsBar},
        {64, 20, 100, 3, gsLine, gsLine}, {170, 60, 50, 171, gsBar, gsLine},
    };
    const TColor colors[] = {clRed, clLime};
    for (const Case& c : cases) {
        TVrScope scope;
        scope.resize(c.width, c.height);
        scope.SetShowGrid(false);
        scope.SetBaseOffset(c.baseOffset);
        scope.SetMaxValue(1000);
        const TGraphStyle styles[] = {c.down, c.up};
        for (int channel = 0; channel < 2; ++channel) {
            scope.Channels().Add()->SetColor(colors[channel]);
            scope.Channels()[channel]->SetStyle(styles[channel]);
        }
        for (int i = 0; i < c.samples; ++i)
            for (int channel = 0; channel < 2; ++channel)
                scope.AddValue(channel, static_cast<int>(random() % 1400) - 200);
        QImage target(c.width, c.height, QImage::Format_RGB32);
        QPainter painter(&target);
        scope.PaintTo(painter);

        QImage expected = BlackImage(c.width, c.height);
        const int base = BaseRowFor(c.height, c.baseOffset);
        for (int channel = 0; channel < 2; ++channel) {
            const TVrSampleHistory& history = scope.Channels()[channel]->History();
            const QColor color = ToQColor(colors[channel]);
            QPoint at(c.width + 1, base);
            const auto lineTo = [&](QPoint to) {
                PainterLine(expected, color, at, to);
                at = to;
            };
            std::size_t next = 0;
            for (int x = c.width + 1; x > 0; --x) {
                if (next == history.Count()) {
                    lineTo(QPoint(x - 1, base));
                    break;
                }
                const auto row = static_cast<int>(std::clamp<std::int64_t>(
                    SampleRow(history.At(next++), 0, 1000, c.height), 0, c.height));
                lineTo(QPoint(x - 1, row));
                if (styles[channel] == gsBar)
                    lineTo(QPoint(x - 2, row));
            }
        }
        EXPECT_EQ(scope.ImageBitmap(), expected)
            << c.width << " x " << c.height << " base " << c.baseOffset;
    }
}

} // namespace
} // namespace kz::test
