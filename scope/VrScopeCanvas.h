#pragma once

#include <vector>

#include <QLine>
#include <QPoint>

#include "Colors.h"

class QPainter;

namespace kz {

// The scope's line primitive on its off-screen image: a solid pen of a
// colour and width (0 is the thinnest line), a current point, and lines
// from it to an end point that becomes the new current point.
//
// The lines are collected and drawn in one call per pen (Flush, also called
// by SetPen, MoveTo and the destructor), which keeps a repaint cheap.
// Pens use Qt::SquareCap: both end points of a thin line are painted, so a
// trace has no gap where one segment ends and the next begins.
// Coordinates far outside the image are pulled in to a bound that the
// raster engine handles; every pixel inside the image stays the same.
class TVrScopeCanvas {
public:
    explicit TVrScopeCanvas(QPainter& painter) : painter_(painter) {}
    ~TVrScopeCanvas() { Flush(); }
    TVrScopeCanvas(const TVrScopeCanvas&) = delete;
    TVrScopeCanvas& operator=(const TVrScopeCanvas&) = delete;

    void SetPen(TColor color, int width);
    void MoveTo(long long x, long long y);
    void LineTo(long long x, long long y);
    // A separate line (the grid's), not touching the current point.
    void Line(long long x0, long long y0, long long x1, long long y1);
    void Flush();

private:
    static QPoint Point(long long x, long long y);

    QPainter& painter_;
    std::vector<QPoint> polyline_;
    std::vector<QLine> lines_;
};

} // namespace kz
