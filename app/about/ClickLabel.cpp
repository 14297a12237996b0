/*
 * A label that emits clicked() only when a left press and the following left release both land on
 * it; releasing outside its rectangle cancels the click.
 */
#include "ClickLabel.h"

#include <QMouseEvent>

namespace kz {

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    // The signal is sent after QLabel has handled the release.
    if (click)
        emit clicked();
}

} // namespace kz
