#include "VrScopeCanvas.h"

#include <algorithm>

#include <QPainter>
#include <QPen>

namespace kz {

namespace {

// Far beyond any control's size, yet well inside what the raster engine's
// fixed-point arithmetic takes.
constexpr long long kCoordinateBound = 1 << 22;

} // namespace

QPoint TVrScopeCanvas::Point(long long x, long long y) {
    return QPoint(static_cast<int>(std::clamp(x, -kCoordinateBound, kCoordinateBound)),
                  static_cast<int>(std::clamp(y, -kCoordinateBound, kCoordinateBound)));
}

void TVrScopeCanvas::SetPen(TColor color, int width) {
    Flush();
    QPen pen(ToQColor(color), std::max(width, 0), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter_.setPen(pen);
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

void TVrScopeCanvas::MoveTo(long long x, long long y) {
    Flush();
    polyline_.assign(1, Point(x, y));
}

void TVrScopeCanvas::LineTo(long long x, long long y) {
    if (polyline_.empty())
        polyline_.push_back(QPoint(0, 0));
    polyline_.push_back(Point(x, y));
}

void TVrScopeCanvas::Line(long long x0, long long y0, long long x1, long long y1) {
    lines_.emplace_back(Point(x0, y0), Point(x1, y1));
}

void TVrScopeCanvas::Flush() {
    if (!lines_.empty()) {
        painter_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
        lines_.clear();
    }
    if (polyline_.size() > 1) {
        const QPoint last = polyline_.back();
        painter_.drawPolyline(polyline_.data(), static_cast<int>(polyline_.size()));
        // The end point stays the current point.
        polyline_.assign(1, last);
    }
}

} // namespace kz
