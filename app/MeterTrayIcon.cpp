/*
 * Wraps a QSystemTrayIcon. Clicks become toggle requests, the bar picture is redrawn only when it
 * changes, and the tooltip is renewed while it is on screen. While the window is hidden, the icon
 * watches for a tray host. The last picture is cached in shown. eventFilter records the point that
 * ShowToolTip later uses, and the watch timer drives WatchTick, which counts misses.
 */
#include "MeterTrayIcon.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include "MeterPictures.h"
#include "TrayToolTip.h"

namespace kz {

TMeterTrayIcon::TMeterTrayIcon(QMenu* menu, QObject* parent)
    : TMeterTrayIcon(ProgramIcon(), menu, parent) {}

TMeterTrayIcon::TMeterTrayIcon(const QIcon& picture, QMenu* menu, QObject* parent)
    : QObject(parent) {
    icon.setIcon(picture);
    // Until metering sets a tooltip, the tray shows the menu hint.
    icon.setToolTip(TrayMenuHint());
    icon.setContextMenu(menu);
    connect(&icon, &QSystemTrayIcon::activated, this, &TMeterTrayIcon::IconActivated);
    // The XEmbed tray's icon widget passes its tooltip requests on to the
    // icon object before it shows the tooltip.
    icon.installEventFilter(this);
    // The timer is only configured here; it runs only after WatchWhileHidden(true).
    watch.setInterval(WatchIntervalMs);
    connect(&watch, &QTimer::timeout, this, &TMeterTrayIcon::WatchTick);
}

void TMeterTrayIcon::Add() {
    icon.show();
}

void TMeterTrayIcon::Remove() {
    icon.hide();
}

void TMeterTrayIcon::ShowLevels(int downLevel, int upLevel, const QColor& downColor,
                                const QColor& upColor, bool limitPassed) {
    const Levels levels{downLevel, upLevel, downColor, upColor, limitPassed};
    // The comparison covers both levels, both colours and the limit flag, so an equal call leaves
    // both the picture and redraws unchanged.
    if (shown == levels)
        return;
    shown = levels;
    icon.setIcon(TrayLevelIcon(downLevel, upLevel, downColor, upColor, limitPassed));
    ++redraws;
}

void TMeterTrayIcon::ShowToolTip(const QString& text) {
    const QString old = icon.toolTip();
    if (old == text)
        return;
    icon.setToolTip(text);
    // Only our own tooltip is renewed, never another widget's that happens
    // to be up.
    if (toolTipPoint && QToolTip::isVisible() && QToolTip::text() == old)
        QToolTip::showText(*toolTipPoint, text);
}

bool TMeterTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    // The pointer position is only recorded; the event goes on to the base filter and is not
    // consumed.
    if (watched == &icon && event->type() == QEvent::ToolTip)
        toolTipPoint = static_cast<QHelpEvent*>(event)->globalPos();
    return QObject::eventFilter(watched, event);
}

void TMeterTrayIcon::IconActivated(QSystemTrayIcon::ActivationReason reason) {
    // Other reasons, such as Context or MiddleClick, are ignored here.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        emit ToggleRequested();
}

void TMeterTrayIcon::WatchWhileHidden(bool hidden) {
    // Misses restart from zero with every start or stop, so an earlier absence does not count
    // against a new one.
    misses = 0;
    if (hidden)
        watch.start();
    else
        watch.stop();
}

void TMeterTrayIcon::WatchTick() {
    // An unset TrayAvailable counts as a miss. With 2000 ms and two misses, the window is asked
    // for about 4 s after the host disappears; a host seen in between resets the count.
    if (TrayAvailable && TrayAvailable()) {
        misses = 0;
        return;
    }
    if (++misses >= MissesBeforeShowing) {
        // The watch stops first, so one absence yields a single ShowRequested.
        watch.stop();
        emit ShowRequested();
    }
}

} // namespace kz
