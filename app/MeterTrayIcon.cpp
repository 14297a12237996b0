#include "MeterTrayIcon.h"

#include <QMenu>

#include "MeterPictures.h"
#include "TrayToolTip.h"

namespace kz {

TMeterTrayIcon::TMeterTrayIcon(QMenu* menu, QObject* parent)
    : TMeterTrayIcon(ProgramIcon(), menu, parent) {}

TMeterTrayIcon::TMeterTrayIcon(const QIcon& picture, QMenu* menu, QObject* parent)
    : QObject(parent) {
    icon.setIcon(picture);
    icon.setToolTip(TrayMenuHint());
    icon.setContextMenu(menu);
    connect(&icon, &QSystemTrayIcon::activated, this, &TMeterTrayIcon::IconActivated);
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
                                const QColor& upColor) {
    const Levels levels{downLevel, upLevel, downColor, upColor};
    if (shown == levels)
        return;
    shown = levels;
    icon.setIcon(TrayLevelIcon(downLevel, upLevel, downColor, upColor));
    ++redraws;
}

void TMeterTrayIcon::ShowToolTip(const QString& text) {
    if (icon.toolTip() != text)
        icon.setToolTip(text);
}

void TMeterTrayIcon::IconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        emit ToggleRequested();
}

void TMeterTrayIcon::WatchWhileHidden(bool hidden) {
    misses = 0;
    if (hidden)
        watch.start();
    else
        watch.stop();
}

void TMeterTrayIcon::WatchTick() {
    if (TrayAvailable && TrayAvailable()) {
        misses = 0;
        return;
    }
    if (++misses >= MissesBeforeShowing) {
        watch.stop();
        emit ShowRequested();
    }
}

} // namespace kz
