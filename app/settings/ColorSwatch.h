#pragma once

#include <QWidget>

#include "Colors.h"

namespace kz {

// A small square filled with one colour inside a one-pixel black outline.
// It keeps the colour value exactly as given (a system colour stays one) and
// reports every mouse press, whichever button.
class TColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit TColorSwatch(QWidget* parent = nullptr);

    TColor Color() const { return color; }
    // Repaints only when the colour changes.
    void SetColor(TColor value);

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TColor color = clWhite;
};

} // namespace kz
