#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace kz {

namespace {

QPoint Widened(std::uint16_t left, std::uint16_t top) {
    return {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top)};
}

} // namespace

QPoint InitialWindowPosition(std::uint16_t windowLeft, std::uint16_t windowTop, QSize frameSize,
                             const QList<QRect>& screens, const TMeterSettings& defaults) {
    const QPoint stored = Widened(windowLeft, windowTop);
    if (screens.isEmpty())
        return stored; // nothing to check against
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

} // namespace kz
