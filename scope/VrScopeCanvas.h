#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QLine>
#include <QPoint>

#include "Colors.h"

class QImage;
class QPainter;

namespace kz {

// The scope's line primitive on its off-screen image: a solid pen of a
// colour and width (0 is the thinnest line), a current point, and lines
// from it to an end point that becomes the new current point.
//
// Pens use Qt::SquareCap: both end points of a thin line are painted, so a
// trace has no gap where one segment ends and the next begins.
//
// Speed: Qt strokes thin lines pixel by pixel, which made the grid and the
// bar traces (nothing but horizontal and vertical lines) cost some forty
// times a bare fill of the image. A thin horizontal or vertical line covers
// exactly the rectangle between its end points, so such lines are filled
// straight into the image's rows. So is a thin line between neighbouring
// columns (a line trace at one pixel per sample), by the rule that Qt's
// stroker follows for it (see StepColumns). Other sloped lines and wide pens
// go through the painter, collected and drawn in one call per pen (Flush,
// also called by SetPen, MoveTo and the destructor).
//
// A trace at one pixel per sample is a column of pixels per sample, written
// down the image's rows one pixel at a time. For such a trace the caller
// can ask for spans (BeginSpans): until the next SetPen, thin lines only
// note in each column the run of rows they cover. The runs of up to two
// pens are then filled together, row by row, a vector of pixels at a time,
// the later pen over the earlier (before anything else is drawn, and at
// the end). That is exact only where each column's pixels of one pen form
// one unbroken run, as they do when every line joins the same or
// neighbouring columns (the scope's traces at Frequency 1, right to left).
//
// Coordinates far outside the image are pulled in to a bound that the
// raster engine handles; every pixel inside the image stays the same.
class TVrScopeCanvas {
public:
    // `painter` is open on `image` (Format_RGB32).
    TVrScopeCanvas(QPainter& painter, QImage& image);
    ~TVrScopeCanvas() {
        Flush();
        FillSpans();
    }
    TVrScopeCanvas(const TVrScopeCanvas&) = delete;
    TVrScopeCanvas& operator=(const TVrScopeCanvas&) = delete;

    void SetPen(TColor color, int width);
    bool Thin() const { return thin_; }
    // Spans for the current pen until the next SetPen (thin pens only).
    void BeginSpans();
    void MoveTo(long long x, long long y) {
        x_ = x;
        y_ = y;
    }
    void LineTo(long long x, long long y) {
        const long long fromX = x_, fromY = y_;
        x_ = x;
        y_ = y;
        Line(fromX, fromY, x, y);
    }
    // A separate line (the grid's), not touching the current point.
    [[gnu::always_inline]] void Line(long long x0, long long y0, long long x1, long long y1) {
        if (thin_ && x0 == x1)
            FillColumn(x0, y0, y1);
        else if (thin_ && y0 == y1)
            FillRow(y0, x0, x1);
        else if (thin_ && x1 - x0 == 1)
            StepColumns(x0, y0, y1);
        else if (thin_ && x0 - x1 == 1)
            StepColumns(x1, y1, y0);
        else
            StrokeLine(x0, y0, x1, y1);
    }
    // The thin vertical line from (x, y0) to (x, y1), both included.
    void Column(long long x, long long y0, long long y1) { FillColumn(x, y0, y1); }
    // Vertical lines from (x, y0) to (x, y1) for x = firstX, firstX + step,
    // ... up to lastX; thin ones are filled row by row, which walks the
    // image's memory in order.
    void Columns(long long firstX, long long step, long long lastX, long long y0, long long y1);
    void Flush();

private:
    // Thin horizontal and vertical lines, both end points included, clipped.
    void FillColumn(long long x, long long y0, long long y1) {
        if (x < 0 || x >= width_)
            return;
        const long long top = std::max(std::min(y0, y1), 0LL);
        const long long bottom = std::min(std::max(y0, y1), height_ - 1);
        if (spans_) {
            AddSpan(x, top, bottom);
            return;
        }
        if (pendingLayers_ > 0)
            FillSpans();
        const std::uint32_t pixel = pixel_;
        const long long stride = bytesPerLine_;
        std::uint8_t* row = bits_ + top * stride + x * 4;
        for (long long y = top; y <= bottom; ++y, row += stride)
            *reinterpret_cast<std::uint32_t*>(row) = pixel;
    }
    void FillRow(long long y, long long x0, long long x1) {
        if (y < 0 || y >= height_)
            return;
        const long long left = std::max(std::min(x0, x1), 0LL);
        const long long right = std::min(std::max(x0, x1), width_ - 1);
        if (spans_) {
            for (long long x = left; x <= right; ++x)
                AddSpan(x, y, y);
            return;
        }
        if (pendingLayers_ > 0)
            FillSpans();
        auto* pixels = reinterpret_cast<std::uint32_t*>(bits_ + y * bytesPerLine_);
        for (long long x = left; x <= right; ++x)
            pixels[x] = pixel_;
    }
    // A thin sloped line from (x, yLeft) to (x + 1, yRight). Qt's aliased
    // stroker paints the left column from yLeft up to the row before yRight,
    // and the right column at yRight alone, whichever end the line starts
    // at (pinned against the painter by the scope's tests).
    void StepColumns(long long x, long long yLeft, long long yRight) {
        FillColumn(x, yLeft, yRight > yLeft ? yRight - 1 : yRight + 1);
        FillColumn(x + 1, yRight, yRight);
    }
    // Widens column x's run to rows top .. bottom (inside the image).
    void AddSpan(long long x, long long top, long long bottom) {
        if (top > bottom)
            return;
        spanTop_[x] = std::min(spanTop_[x], static_cast<int>(top));
        spanBottom_[x] = std::max(spanBottom_[x], static_cast<int>(bottom));
    }
    // Fills the pending layers' runs and ends spans.
    void FillSpans();
    // Any other line goes through the painter.
    void StrokeLine(long long x0, long long y0, long long x1, long long y1);
    static QPoint Point(long long x, long long y);

    QPainter& painter_;
    std::uint8_t* bits_;
    long long bytesPerLine_;
    long long width_, height_;
    std::uint32_t pixel_ = 0;
    QColor penColor_;
    int penWidth_ = 0;
    bool thin_ = true;
    long long margin_ = 1;
    long long x_ = 0, y_ = 0; // the current point
    std::vector<QLine> lines_;
    // One pen's runs: per column the rows noted (none: top > bottom).
    struct SpanLayer {
        std::uint32_t pixel = 0;
        std::vector<int> top, bottom;
    };
    bool spans_ = false; // noting runs into layers_[pendingLayers_ - 1]
    SpanLayer layers_[2];
    int pendingLayers_ = 0;
    int* spanTop_ = nullptr; // the runs being noted: the last layer's
    int* spanBottom_ = nullptr;
};

} // namespace kz
