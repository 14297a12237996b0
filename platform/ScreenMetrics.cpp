/*
 * Measures the rectangle spanning every screen's geometry, for GUI applications only.
 */
#include "ScreenMetrics.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace kz::platform {

QSize VirtualScreenSize() {
    // Without a QGuiApplication no screens can be queried, so an invalid size is returned.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    QRect all;
    for (const QScreen* screen : QGuiApplication::screens())
        all = all.united(screen->geometry());
    return all.size();
}

} // namespace kz::platform
