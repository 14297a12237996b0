#include "VrScopeCanvas.h"

#include <algorithm>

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

void TVrScopeCanvas::Flush() {
    if (lines_.empty())
        return;
    painter_.setPen(QPen(penColor_, penWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
    lines_.clear();
}

} // namespace kz
