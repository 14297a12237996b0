#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QColor>
#include <QObject>
#include <QPoint>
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
//
// While metering, the icon shows the two rates as level bars and its tooltip
// tells them in full; the picture is drawn again only when a bar's level or
// colour changes, so a steady rate costs the tray nothing.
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

    // The level bars (0..TrayLevelSteps) in the traces' colours, framed in
    // red while a data limit is passed; redraws the icon only when one of
    // them differs from the picture shown.
    void ShowLevels(int downLevel, int upLevel, const QColor& downColor, const QColor& upColor,
                    bool limitPassed = false);
    // How often the icon was drawn by ShowLevels, and the levels it shows
    // (download, upload; none while the program's icon shows).
    int Redraws() const { return redraws; }
    std::optional<std::pair<int, int>> ShownLevels() const {
        return shown ? std::optional(std::pair(shown->down, shown->up)) : std::nullopt;
    }
    // The tooltip, handed to the tray only when its text changed. While the
    // tray's tooltip is on the screen it is changed in place: the XEmbed
    // tray's tooltip is an ordinary Qt tooltip, shown once when the pointer
    // rests, that would otherwise keep the text of that moment until the
    // pointer moves.
    void ShowToolTip(const QString& text);
    // Where the pointer rested when the tray last asked for the tooltip
    // (global), none before; the shown tooltip is renewed there.
    std::optional<QPoint> ToolTipPoint() const { return toolTipPoint; }

    // The icon's activation, as Qt reports it.
    void IconActivated(QSystemTrayIcon::ActivationReason reason);
    // One period of the watch.
    void WatchTick();

signals:
    void ToggleRequested();
    void ShowRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Levels {
        int down, up;
        QColor downColor, upColor;
        bool limitPassed;
        bool operator==(const Levels&) const = default;
    };

    QSystemTrayIcon icon;
    std::optional<Levels> shown; // none while the program's icon shows
    int redraws = 0;
    QTimer watch;
    int misses = 0;
    std::optional<QPoint> toolTipPoint;
};

} // namespace kz
