#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace kz {

TWindowDrag::TWindowDrag(QWidget* dragged) : QObject(dragged), window(dragged) {
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void TWindowDrag::SetEnabled(bool on) {
    enabled = on;
    following = false;
}

bool TWindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (!enabled)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        QWindow* handle = window->windowHandle();
        if (handle && handle->startSystemMove())
            return true;
        following = true;
        grabOffset = mouse->globalPosition().toPoint() - window->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (following) {
            window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - grabOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (following && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            following = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kz
