/*
 * Decides where the meter and its secondary windows open. The saved 16-bit position is widened
 * back to a signed value and checked against the screens' geometry. Secondary windows get a client
 * size fitted to the work area, then a frame position chosen from five candidates: centred, then
 * above, below, left of and right of the meter. The candidate that overlaps the meter least wins.
 * Frame margins come from the native window when it reports any, and from a fixed reserve
 * otherwise.
 */
#include "WindowPlacement.h"

#include <algorithm>
#include <array>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kz {

namespace {

constexpr int meterGap = 8; // between the meter and a window placed beside it

// The top-left corner that keeps a frame inside the area, the corner itself
// first when the frame is larger.
QPoint Clamped(QPoint at, QSize frame, const QRect& area) {
    // QRect's right() is inclusive, hence the +1: with an area of x 0..1919 and a frame 400 wide,
    // the largest x is 1520. Taking max last means a frame wider than the area keeps its left edge
    // at area.left().
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height())));
    return at;
}

qint64 Covered(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    // The area is computed in 64 bits so that the product of width and height cannot overflow int.
    return common.isEmpty() ? 0 : qint64{common.width()} * common.height();
}

QPoint Widened(std::uint16_t left, std::uint16_t top) {
    // Reinterprets the stored low 16 bits as signed, so 65528 comes back as -8.
    return {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top)};
}

} // namespace

QPoint InitialWindowPosition(std::uint16_t windowLeft, std::uint16_t windowTop, QSize frameSize,
                             const QList<QRect>& screens, const TMeterSettings& defaults) {
    const QPoint stored = Widened(windowLeft, windowTop);
    if (screens.isEmpty())
        return stored; // nothing to check against
    // An empty QRect intersects nothing, so a zero frame size is raised to 1x1 to keep the screen
    // test meaningful.
    const QRect frame(stored, frameSize.expandedTo(QSize(1, 1)));
    for (const QRect& screen : screens)
        if (screen.intersects(frame))
            return stored;
    return Widened(defaults.WindowLeft, defaults.WindowTop);
}

QPoint InitialWindowPosition(const TMeterSettings& settings, QSize frameSize,
                             const TMeterSettings& defaults) {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    return InitialWindowPosition(settings.WindowLeft, settings.WindowTop, frameSize, screens,
                                 defaults);
}

QPoint MeterWindowFramePosition(QSize frame, const QRect& meterFrame, const QRect& area) {
    // Centring subtracts the frame's own centre from the area's centre, which gives the top-left
    // corner of a centred frame.
    const QPoint centred = area.center() - QRect(QPoint(), frame).center();
    const std::array<QPoint, 5> wishes = {
        centred,
        // Above, below, left of, right of the meter, lined up with it.
        QPoint(meterFrame.center().x() - frame.width() / 2,
               meterFrame.top() - meterGap - frame.height()),
        QPoint(meterFrame.center().x() - frame.width() / 2, meterFrame.bottom() + 1 + meterGap),
        QPoint(meterFrame.left() - meterGap - frame.width(),
               meterFrame.center().y() - frame.height() / 2),
        QPoint(meterFrame.right() + 1 + meterGap, meterFrame.center().y() - frame.height() / 2),
    };
    QPoint best;
    // -1 marks "nothing chosen yet", so the first candidate is always taken.
    qint64 least = -1;
    for (const QPoint& wish : wishes) {
        const QPoint at = Clamped(wish, frame, area);
        // An empty meter frame (the meter is hidden) overlaps nothing, so the centred candidate
        // wins at once.
        const qint64 covered = meterFrame.isEmpty() ? 0 : Covered(QRect(at, frame), meterFrame);
        if (least < 0 || covered < least) {
            best = at;
            least = covered;
        }
        // Stopping at the first candidate with no overlap makes the array order the preference
        // order.
        if (covered == 0)
            break;
    }
    return best;
}

QSize FittedClientSize(QSize wanted, QSize minimum, const QMargins& frame, const QRect& area) {
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    // Bounding first and expanding last lets the minimum win over the room. Example: an area 1000
    // high with margins 20 and 5 leaves room for 975, so a wanted height of 1200 becomes 975.
    return wanted.boundedTo(room).expandedTo(minimum);
}

QMargins ExpectedFrameMargins(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    const QMargins known = handle ? handle->frameMargins() : QMargins();
    // Zero margins mean the window manager has not framed the window yet, so the reserve is used
    // instead.
    if (!known.isNull())
        return known;
    // A caption bar and thin borders: what openbox puts around a dialog.
    return {1, 20, 1, 5};
}

void PlaceBesideMeter(QWidget* window, const QWidget* meter, QSize wantedClientSize) {
    const QScreen* screen = meter->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A platform that knows the frame before the window is mapped tells it
    // once the native window exists.
    window->winId();
    const QMargins margins = ExpectedFrameMargins(window);
    // A window whose minimum and maximum sizes are equal is fixed-size and is not resized.
    if (window->minimumSize() != window->maximumSize())
        window->resize(FittedClientSize(wantedClientSize,
                                        window->minimumSize().expandedTo(window->minimumSizeHint()),
                                        margins, area));
    const QSize frame = window->size().grownBy(margins);
    // A hidden meter gives an empty rectangle, which MeterWindowFramePosition treats as covering
    // nothing.
    const QRect meterFrame = meter->isVisible() ? meter->frameGeometry() : QRect();
    window->move(MeterWindowFramePosition(frame, meterFrame, area));
}

bool NeedsPlacing(const QWidget* window, const QWidget* meter) {
    const QScreen* screen = meter->screen();
    if (!screen)
        return false;
    const QRect frame(window->pos(), window->size().grownBy(ExpectedFrameMargins(window)));
    const bool coversMeter = meter->isVisible() && frame.intersects(meter->frameGeometry());
    return coversMeter || !screen->availableGeometry().contains(frame);
}

void BringToFront(QWidget* window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace kz
