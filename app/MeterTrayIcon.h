#pragma once

#include <functional>

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

class QIcon;
class QMenu;

namespace kz {

// The meter's notification-area icon. Every left click asks for the window
// to be shown or hidden: a tray reports the first click of a quick pair as
// Trigger and the second as DoubleClick alone, and both count as a click. A
// right click opens the menu (Qt pops it up at the cursor).
//
// Qt embeds the icon whenever a tray host appears, also one that starts after
// the program or restarts, so nothing here is decided once at start-up. While
// the window is hidden the icon watches that a tray host exists at all; when
// none has been there for a few seconds it asks for the window to be shown,
// since it would be unreachable otherwise.
class TMeterTrayIcon : public QObject {
    Q_OBJECT
public:
    // With the program's icon drawn afresh; the window passes its own.
    TMeterTrayIcon(QMenu* menu, QObject* parent);
    TMeterTrayIcon(const QIcon& picture, QMenu* menu, QObject* parent);

    void Add();
    void Remove();
    QSystemTrayIcon& Icon() { return icon; }

    // Starts (window hidden) or stops (window shown) the watch for a tray host.
    void WatchWhileHidden(bool hidden);
    bool Watching() const { return watch.isActive(); }

    // How the watch learns whether a tray host exists; tests replace it.
    std::function<bool()> TrayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
    static constexpr int WatchIntervalMs = 2000;
    static constexpr int MissesBeforeShowing = 2;

    // The icon's activation, as Qt reports it.
    void IconActivated(QSystemTrayIcon::ActivationReason reason);
    // One period of the watch.
    void WatchTick();

signals:
    void ToggleRequested();
    void ShowRequested();

private:
    QSystemTrayIcon icon;
    QTimer watch;
    int misses = 0;
};

} // namespace kz
