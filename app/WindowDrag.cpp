/*
 * Lets the user move a frameless window by dragging its body. The constructor installs one event
 * filter on the window and on each child widget that exists at that moment; children added later
 * are not watched. The filter runs a three-state machine: Idle, Pressed after a left press, and
 * Following once the pointer has passed the drag distance. The window moves only while Following,
 * and a left release returns the machine to Idle.
 */
#include "WindowDrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

namespace kz {

TWindowDrag::TWindowDrag(QWidget* dragged) : QObject(dragged), window(dragged) {
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TWindowDrag::SetEnabled(bool on) {
    enabled = on;
    // Resetting the state means a press made before the drag was turned off cannot resume a drag
    // once it is turned on again.
    state = TState::Idle;
}

bool TWindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (!enabled)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        state = TState::Pressed;
        pressPos = mouse->globalPosition().toPoint();
        // Example: a press at (500,300) on a window at (450,280) gives an offset of (50,20); a
        // later move to (600,350) puts the window at (550,330).
        grabOffset = pressPos - window->pos();
        // The press is consumed, so while dragging is enabled the window and its children never
        // see left presses.
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->globalPosition().toPoint();
        if (!(mouse->buttons() & Qt::LeftButton)) {
            // The release went elsewhere (another grab took the pointer).
            state = TState::Idle;
            break;
        }
        if (state == TState::Pressed &&
            (at - pressPos).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
            state = TState::Following; // the travel below the distance counts too
        if (state == TState::Following) {
            window->move(at - grabOffset);
            return true;
        }
        // Small motion below the drag distance is swallowed as well, so children see no drag-like
        // motion before the move starts.
        if (state == TState::Pressed)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (state != TState::Idle && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            state = TState::Idle;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kz
