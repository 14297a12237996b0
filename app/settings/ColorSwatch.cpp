/*
 * A colour swatch widget: it paints its colour inside an outline and turns any mouse press into
 * the pressed signal. It takes no keyboard focus, so it can be reached only with the mouse.
 */
#include "ColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace kz {

TColorSwatch::TColorSwatch(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TColorSwatch::SetColor(TColor value) {
    if (value == color)
        return;
    color = value;
    update();
}

void TColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(color));
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorSwatch::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit pressed();
}

} // namespace kz
