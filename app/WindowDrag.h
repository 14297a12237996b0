#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace kz {

// Moves a frameless window when the user drags its body with the left
// button. It watches the window and every child widget there is when it is
// made; other buttons pass through (a right click still opens the menu).
//
// A press alone never moves anything: only once the pointer has travelled the
// platform's drag distance (QStyleHints::startDragDistance) with the button
// still down does a move begin. The window first catches up with the pointer,
// then the window manager is asked to run the rest of the move
// (_NET_WM_MOVERESIZE through QWindow::startSystemMove); where it cannot, the
// window follows the pointer until the button is released. Asking the window
// manager on the press itself made a quick click start a move whose release
// the manager never saw: it kept the pointer, ate the next click and dropped
// the window somewhere else.
class TWindowDrag : public QObject {
    Q_OBJECT
public:
    explicit TWindowDrag(QWidget* window);

    // Off while the window has a caption bar to move it by.
    void SetEnabled(bool on);
    bool Enabled() const { return enabled; }
    // A move is under way: past the drag distance, button still down.
    bool Moving() const { return state == TState::Following || state == TState::System; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TState {
        Idle,
        Pressed,   // left button down, not yet moved far enough
        Following, // the window follows the pointer
        System,    // handed to the window manager
    };
    void Begin(const QPoint& globalPos);

    QWidget* window;
    bool enabled = false;
    TState state = TState::Idle;
    QPoint pressPos;   // global pointer position at the press
    QPoint grabOffset; // pointer position minus the window's top-left corner
};

} // namespace kz
