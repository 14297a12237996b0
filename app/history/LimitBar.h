#pragma once

#include <cstdint>
#include <optional>

#include <QColor>
#include <QWidget>

#include "LimitStatus.h"

namespace kz {

// Where a limit bar's parts fall in a bar of a given width: the usage's
// fill from the left, the limit's line, and the projection's mark when it
// fits. The bar's scale is a quarter more than the limit, or the usage
// when that is more, so that the line stands clear of the right end until
// the limit is well passed.
struct TLimitBarGeometry {
    int FillWidth = 0;              // columns 0..FillWidth-1 are filled
    int LimitX = 0;                 // the column of the limit's line
    std::optional<int> ProjectionX; // none when the projection is off the scale
    bool operator==(const TLimitBarGeometry&) const = default;
};
TLimitBarGeometry LimitBarGeometry(std::uint64_t used, std::uint64_t limit, std::uint64_t projected,
                                   int width);

// One limit in the history window: a horizontal bar of the current period's
// usage against the limit, with the limit's line across it and a dashed
// mark where the period's average leads, and above it the limit's line of
// text (and the warning the desktop could not show, in red).
class TLimitBar : public QWidget {
    Q_OBJECT
public:
    explicit TLimitBar(QWidget* parent = nullptr);

    void SetStatus(const TLimitStatus& status);
    const TLimitStatus& Status() const { return status; }
    void SetBackColor(const QColor& color);

    // The bar's colours: the usage under the limit and past it, the limit's
    // line and the projection's mark.
    static QColor UsedColor();
    static QColor PassedColor();
    static QColor LimitLineColor();
    static QColor ProjectionColor();
    static constexpr int BarHeight = 14;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The bar's rectangle inside the widget.
    QRect BarRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TLimitStatus status;
    QColor back = Qt::black;
};

} // namespace kz
