#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;

namespace kz {

// The right-hand part of the meter (pnlLabel): a raised silver frame around a
// black back (shpBackNumeric) carrying the two rate texts, right-aligned, and
// the white arrows beside them. The download row keeps its distance from the
// top, the upload row its distance from the bottom.
//
// The rate texts use the application's default font, bold (download 9
// pixels, upload 10), and both labels are as wide as the widest text a rate
// can take in the larger of the two fonts actually in use, so that no rate
// is ever cut. They grow to the left, over the black back; where the panel's
// standard 114 pixels cannot hold them, the panel grows instead.
class TMeterRatePanel : public QFrame {
    Q_OBJECT
public:
    explicit TMeterRatePanel(QWidget* parent);

    static constexpr int PanelWidth = 114; // when the labels fit in it

    QLabel* lblDownValue = nullptr;
    QLabel* lblUpValue = nullptr;
    QLabel* imgDown = nullptr;
    QLabel* imgUp = nullptr;
    QWidget* shpBackNumeric = nullptr;

    // The widest texts the rate labels show, in bytes and in bits, one per
    // unit that can be that wide, written with this locale's separators.
    static QStringList WidestRateTexts();

    // The text colour of one rate label.
    static void SetTextColor(QLabel* label, const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* MakeRateLabel(const char* name, int pixelHeight, const QColor& color);
    QLabel* MakeArrow(const char* name, bool down);
    // Sizes the labels from their fonts and the panel from the labels.
    void FitLabels();

    QSize labelSize_;
    int shift_ = 0; // how far the panel grew, and its contents moved right
};

} // namespace kz
