#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace kz {

// Moves a frameless window when the user drags its body with the left
// button. It watches the window and every child widget there is when it is
// made; other buttons pass through (a right click still opens the menu).
// The window manager is asked to run the move itself (_NET_WM_MOVERESIZE
// through QWindow::startSystemMove); where it cannot, the window follows the
// pointer.
class TWindowDrag : public QObject {
    Q_OBJECT
public:
    explicit TWindowDrag(QWidget* window);

    // Off while the window has a caption bar to move it by.
    void SetEnabled(bool on);
    bool Enabled() const { return enabled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
    bool enabled = false;
    bool following = false;
    QPoint grabOffset; // pointer position minus the window's top-left corner
};

} // namespace kz
