// Pixels of the scope's picture, read from its off-screen image.
#include <functional>
#include <random>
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
