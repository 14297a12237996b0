#pragma once

#include <QFrame>

class QLabel;

namespace kz {

// The right-hand part of the meter (pnlLabel): a raised silver frame around a
// black back (shpBackNumeric) carrying the two rate texts, right-aligned, and
// the white arrows beside them. The download row keeps its distance from the
// top, the upload row its distance from the bottom.
class TMeterRatePanel : public QFrame {
    Q_OBJECT
public:
    explicit TMeterRatePanel(QWidget* parent);

    static constexpr int PanelWidth = 114;

    QLabel* lblDownValue = nullptr;
    QLabel* lblUpValue = nullptr;
    QLabel* imgDown = nullptr;
    QLabel* imgUp = nullptr;
    QWidget* shpBackNumeric = nullptr;

    // The text colour of one rate label.
    static void SetTextColor(QLabel* label, const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* MakeRateLabel(const char* name, int pixelHeight, const QColor& color);
    QLabel* MakeArrow(const char* name, bool down);
};

} // namespace kz
