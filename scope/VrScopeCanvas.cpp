#include "VrScopeCanvas.h"

#include <algorithm>
#include <limits>

#include <QImage>
#include <QPainter>
#include <QPen>

namespace kz {

namespace {

// Far beyond any control's size, yet well inside what the raster engine's
// fixed-point arithmetic takes.
constexpr long long kCoordinateBound = 1 << 22;

} // namespace

TVrScopeCanvas::TVrScopeCanvas(QPainter& painter, QImage& image)
    : painter_(painter), bits_(image.bits()), bytesPerLine_(image.bytesPerLine()),
      width_(image.width()), height_(image.height()) {}

QPoint TVrScopeCanvas::Point(long long x, long long y) {
    return QPoint(static_cast<int>(std::clamp(x, -kCoordinateBound, kCoordinateBound)),
                  static_cast<int>(std::clamp(y, -kCoordinateBound, kCoordinateBound)));
}

void TVrScopeCanvas::SetPen(TColor color, int width) {
    Flush();
    spans_ = false; // runs noted so far stay pending for their own colour
    const QColor qcolor = ToQColor(color);
    pixel_ = qcolor.rgb() | 0xFF000000u;
    // A pen of width 1 paints the same pixels as the cosmetic width 0.
    thin_ = width <= 1;
    margin_ = std::max(width, 1);
    // The painter gets the pen only when a line needs it (Flush).
    penColor_ = qcolor;
    penWidth_ = std::max(width, 0);
}

void TVrScopeCanvas::StrokeLine(long long x0, long long y0, long long x1, long long y1) {
    // A line wholly beside the image paints nothing (the scope's first
    // segment lies right of it); a pen reaches at most its width further.
    const long long reach = margin_;
    if (std::max(x0, x1) < -reach || std::min(x0, x1) >= width_ + reach ||
        std::max(y0, y1) < -reach || std::min(y0, y1) >= height_ + reach)
        return;
    lines_.emplace_back(Point(x0, y0), Point(x1, y1));
}

void TVrScopeCanvas::Columns(long long firstX, long long step, long long lastX, long long y0,
                             long long y1) {
    FillSpans(); // drawn straight into the image, over any pending runs
    if (!thin_ || step < 1) {
        for (long long x = firstX; x <= lastX; x += step)
            Line(x, y0, x, y1);
        return;
    }
    // The first column inside the image, and the last.
    long long first = firstX;
    if (first < 0)
        first += (-first + step - 1) / step * step;
    const long long last = std::min(lastX, width_ - 1);
    const long long top = std::max(std::min(y0, y1), 0LL);
    const long long bottom = std::min(std::max(y0, y1), height_ - 1);
    if (first > last)
        return;
    for (long long y = top; y <= bottom; ++y) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(bits_ + y * bytesPerLine_);
        for (long long x = first; x <= last; x += step)
            pixels[x] = pixel_;
    }
}

void TVrScopeCanvas::BeginSpans() {
    Flush();
    if (!thin_)
        return;
    if (pendingLayers_ == 2)
        FillSpans();
    SpanLayer& layer = layers_[pendingLayers_++];
    layer.pixel = pixel_;
    const auto columns = static_cast<std::size_t>(std::max(width_, 0LL));
    layer.top.assign(columns, std::numeric_limits<int>::max());
    layer.bottom.assign(columns, std::numeric_limits<int>::min());
    spanTop_ = layer.top.data();
    spanBottom_ = layer.bottom.data();
    spans_ = true;
}

namespace {

// Column x of a row lies in a run: all ones, else all zeros. Bitwise, with
// no branch, so that the compiler can do a vector of columns at a time.
[[gnu::always_inline]] inline std::uint32_t Inside(const int* top, const int* bottom, std::size_t x,
                                                   int y) {
    return 0u - static_cast<std::uint32_t>((top[x] <= y) & (y <= bottom[x]));
}

// The row pass over one or two pens' runs, the second pen over the first.
struct RowPass {
    std::uint8_t* bits;
    long long bytesPerLine;
    std::size_t columns;
    int firstRow, lastRow;
    const int *top0, *bottom0, *top1, *bottom1;
    std::uint32_t pixel0, pixel1;
    bool two;
};

[[gnu::always_inline]] inline void FillRows(const RowPass& p) {
    for (int y = p.firstRow; y <= p.lastRow; ++y) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(p.bits + y * p.bytesPerLine);
        if (p.two) {
            for (std::size_t x = 0; x < p.columns; ++x) {
                const std::uint32_t in0 = Inside(p.top0, p.bottom0, x, y);
                const std::uint32_t in1 = Inside(p.top1, p.bottom1, x, y);
                const std::uint32_t under = (p.pixel0 & in0) | (pixels[x] & ~in0);
                pixels[x] = (p.pixel1 & in1) | (under & ~in1);
            }
        } else {
            for (std::size_t x = 0; x < p.columns; ++x) {
                const std::uint32_t in = Inside(p.top1, p.bottom1, x, y);
                pixels[x] = (p.pixel1 & in) | (pixels[x] & ~in);
            }
        }
    }
}

void FillRowsPlain(const RowPass& p) {
    FillRows(p);
}

// The same pass eight pixels a step, for processors that have AVX2 (asked
// once, at run time: the program itself is built for the baseline).
[[gnu::target("avx2")]] void FillRowsAvx2(const RowPass& p) {
    FillRows(p);
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");

} // namespace

void TVrScopeCanvas::FillSpans() {
    spans_ = false;
    if (pendingLayers_ == 0)
        return;
    const SpanLayer& first = layers_[0];
    const SpanLayer& second = layers_[pendingLayers_ - 1];
    const std::size_t columns = first.top.size();
    const int *top0 = first.top.data(), *bottom0 = first.bottom.data();
    const int *top1 = second.top.data(), *bottom1 = second.bottom.data();
    const std::uint32_t pixel0 = first.pixel, pixel1 = second.pixel;
    const bool two = pendingLayers_ == 2;
    pendingLayers_ = 0;
    // Short runs (a quiet trace) cost less written down their columns than
    // a pass over every pixel of the rows they touch; measured, a pixel of
    // the pass costs about what a pixel written down a column does, half
    // that with AVX2.
    const SpanLayer* const layers[] = {&first, &second};
    const auto layerCount = static_cast<std::size_t>(two ? 2 : 1);
    const SpanLayer* const* begin = layers + (2 - layerCount); // the one layer is `second`
    long long runPixels = 0;
    int rows[2] = {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (std::size_t i = 0; i < layerCount; ++i)
        for (std::size_t x = 0; x < columns; ++x) {
            const int top = begin[i]->top[x], bottom = begin[i]->bottom[x];
            if (top > bottom)
                continue;
            runPixels += bottom - top + 1;
            rows[0] = std::min(rows[0], top);
            rows[1] = std::max(rows[1], bottom);
        }
    if (runPixels == 0)
        return;
    const long long passPixels = static_cast<long long>(columns) * (rows[1] - rows[0] + 1);
    if (runPixels < (hasAvx2 ? passPixels / 2 : passPixels)) {
        for (std::size_t i = 0; i < layerCount; ++i) {
            const SpanLayer& layer = *begin[i];
            for (std::size_t x = 0; x < columns; ++x) {
                if (layer.top[x] > layer.bottom[x])
                    continue;
                std::uint8_t* at = bits_ + static_cast<long long>(layer.top[x]) * bytesPerLine_ +
                                   static_cast<long long>(x) * 4;
                for (int y = layer.top[x]; y <= layer.bottom[x]; ++y, at += bytesPerLine_)
                    *reinterpret_cast<std::uint32_t*>(at) = layer.pixel;
            }
        }
        return;
    }
    const RowPass pass{bits_,   bytesPerLine_, columns, rows[0], rows[1], top0,
                       bottom0, top1,          bottom1, pixel0,  pixel1,  two};
    if (hasAvx2)
        FillRowsAvx2(pass);
    else
        FillRowsPlain(pass);
}

void TVrScopeCanvas::Flush() {
    if (lines_.empty())
        return;
    FillSpans(); // the runs of earlier pens lie under these lines
    painter_.setPen(QPen(penColor_, penWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
    lines_.clear();
}

} // namespace kz
