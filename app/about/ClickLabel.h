#pragma once

#include <QLabel>

namespace kz {

// A label that acts as a link: a hand cursor over it, and clicked() when the
// left button is pressed and released on it.
class TClickLabel : public QLabel {
    Q_OBJECT

public:
    explicit TClickLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false; // a left press began on the label
};

} // namespace kz
