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
// still down does the window follow it, keeping the grabbed point under the
// pointer, until the button is released (X keeps sending the pointer's
// motion to the window while a button is down, also off the window).
//
// The move is not handed to the window manager (_NET_WM_MOVERESIZE): asked
// on the press, a quick click started a move whose release the manager never
// saw, so it kept the pointer, ate the next click and dropped the window
// somewhere else; asked once the drag had begun, openbox started the move
// from where the window had been at the press, losing the first pixels.
class TWindowDrag : public QObject {
    Q_OBJECT
public:
    explicit TWindowDrag(QWidget* window);

    // Off while the window has a caption bar to move it by.
    void SetEnabled(bool on);
    bool Enabled() const { return enabled; }
    // A move is under way: past the drag distance, button still down.
    bool Moving() const { return state == TState::Following; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TState {
        Idle,
        Pressed,   // left button down, not yet moved far enough
        Following, // the window follows the pointer
    };

    QWidget* window;
    bool enabled = false;
    TState state = TState::Idle;
    QPoint pressPos;   // global pointer position at the press
    QPoint grabOffset; // pointer position minus the window's top-left corner
};

} // namespace kz
