/*
 * Draws one data limit as a line of text over a horizontal bar. LimitBarGeometry turns the used,
 * limit and projected bytes into column positions for a bar of a given width, and TLimitBar's
 * paintEvent lays out, from top to bottom, the status text, an optional red warning line and the
 * bar. SetStatus stores the status it is handed and repaints only when it differs.
 */
#include "LimitBar.h"

#include <algorithm>

#include <QPainter>

namespace kz {

namespace {

// value / scale of width, in whole columns, without overflow.
int Columns(std::uint64_t value, std::uint64_t scale, int width) {
    // The product is taken in 128 bits because value times width can pass 64 bits for byte counts
    // near UINT64_MAX, and a zero scale counts as 1 so nothing divides by zero. Example: value 50,
    // scale 125 and width 250 give 50*250/125 = 100 columns.
    const unsigned __int128 columns = static_cast<unsigned __int128>(value) *
                                      static_cast<unsigned>(width) /
                                      std::max<std::uint64_t>(1, scale);
    // Capped at the width, so a value above the scale never fills past the bar and the result
    // always fits in an int.
    return static_cast<int>(std::min<unsigned __int128>(columns, static_cast<unsigned>(width)));
}

constexpr int TextGap = 2;

} // namespace

TLimitBarGeometry LimitBarGeometry(std::uint64_t used, std::uint64_t limit, std::uint64_t projected,
                                   int width) {
    TLimitBarGeometry g;
    // A zero or negative width returns all zeros and no projection.
    if (width <= 0)
        return g;
    // A quarter of the limit is added as headroom, saturating at UINT64_MAX instead of wrapping.
    // Example: a limit of 100 gives a quarter of 25 and a roomy of 125.
    const std::uint64_t quarter = limit / 4;
    const std::uint64_t roomy = limit > UINT64_MAX - quarter ? UINT64_MAX : limit + quarter;
    // Once usage passes the limit plus a quarter, the scale becomes the usage, so the fill never
    // exceeds the width. The 1 keeps a zero limit with zero usage from giving a zero scale.
    const std::uint64_t scale = std::max({roomy, used, std::uint64_t{1}});
    g.FillWidth = Columns(used, scale, width);
    // The line stays at most on the last column so it can be drawn. With used 200 and limit 100
    // the scale is 200 and the line falls at half the width.
    g.LimitX = std::min(Columns(limit, scale, width), width - 1);
    // A projection beyond the scale gets no mark at all rather than being clamped to the right
    // edge.
    if (projected <= scale)
        g.ProjectionX = std::min(Columns(projected, scale, width), width - 1);
    return g;
}

TLimitBar::TLimitBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("barLimit"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor TLimitBar::UsedColor() {
    return QColor(70, 130, 220);
}

QColor TLimitBar::PassedColor() {
    return QColor(220, 0, 0);
}

QColor TLimitBar::LimitLineColor() {
    return QColor(255, 210, 0);
}

QColor TLimitBar::ProjectionColor() {
    return QColor(200, 200, 200);
}

void TLimitBar::SetStatus(const TLimitStatus& newStatus) {
    // An equal status returns early, so a repeated status causes no relayout or repaint.
    if (newStatus == status)
        return;
    status = newStatus;
    // updateGeometry is needed because having a warning line or not changes the height that
    // sizeHint reports.
    updateGeometry();
    update();
}

void TLimitBar::SetBackColor(const QColor& color) {
    back = color;
    update();
}

QSize TLimitBar::sizeHint() const {
    // The height holds one or two text lines, the gap and the bar; the second line appears only
    // when a warning is set.
    const int lines = status.UnshownWarning.isEmpty() ? 1 : 2;
    return {320, lines * fontMetrics().height() + TextGap + BarHeight};
}

QSize TLimitBar::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

QRect TLimitBar::BarRect() const {
    // The bar sits at the bottom of the widget, under the text lines, and spans its full width.
    return {0, height() - BarHeight, width(), BarHeight};
}

void TLimitBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int lineHeight = fontMetrics().height();
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               LimitStatus::Line(status));
    if (!status.UnshownWarning.isEmpty()) {
        p.setPen(PassedColor());
        p.drawText(QRect(0, lineHeight, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   status.UnshownWarning);
    }

    const QRect bar = BarRect();
    p.fillRect(bar, back);
    const TLimitBarGeometry g = LimitBarGeometry(status.UsedBytes, status.Limit.LimitBytes,
                                                 status.ProjectedBytes, bar.width());
    p.fillRect(QRect(bar.left(), bar.top(), g.FillWidth, bar.height()),
               status.LimitPassed ? PassedColor() : UsedColor());
    // The dashed mark is drawn before the limit's line, so where they meet the limit's line covers
    // it.
    if (g.ProjectionX) {
        QPen dashed(ProjectionColor(), 1, Qt::DashLine);
        p.setPen(dashed);
        p.drawLine(bar.left() + *g.ProjectionX, bar.top(), bar.left() + *g.ProjectionX,
                   bar.bottom());
    }
    // The limit's line last, over the fill: it stays visible once passed.
    p.fillRect(QRect(bar.left() + g.LimitX, bar.top(), 2, bar.height()), LimitLineColor());
}

} // namespace kz
