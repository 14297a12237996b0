#include "MeterRatePanel.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include "MeterPictures.h"
#include "NetFunctions.h"

namespace kz {

namespace {

// Positions inside the panel at its creation height, before any growth.
constexpr int creationHeight = 66;
constexpr int frameInset = 3;  // bevel 2 and border 1
constexpr int labelRight = 87; // the labels' right edge, 5 pixels left of the arrows
constexpr int labelTop = 12, upLabelTop = 42;
constexpr int labelMinimumHeight = 13;
// The leftmost a label may start: 2 pixels inside the black back.
constexpr int labelLeftLimit = frameInset + 2;
constexpr QRect downArrowRect(92, 12, 14, 13);
constexpr QRect upArrowRect(92, 41, 14, 13);
// Room for a glyph drawn a pixel wider than measured (hinting at another
// scale factor).
constexpr int labelSlack = 2;

QRect FromBottom(const QRect& atCreation, int height) {
    return atCreation.translated(0, height - creationHeight);
}

} // namespace

TMeterRatePanel::TMeterRatePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pnlLabel"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(silver);
    setAutoFillBackground(true);

    shpBackNumeric = new QWidget(this);
    shpBackNumeric->setObjectName(QStringLiteral("shpBackNumeric"));
    QPalette black = shpBackNumeric->palette();
    black.setColor(QPalette::Window, Qt::black);
    shpBackNumeric->setPalette(black);
    shpBackNumeric->setAutoFillBackground(true);

    lblDownValue = MakeRateLabel("lblDownValue", 9, QColor(255, 0, 0));
    imgDown = MakeArrow("imgDown", true);
    lblUpValue = MakeRateLabel("lblUpValue", 10, QColor(0, 255, 0));
    imgUp = MakeArrow("imgUp", false);
    FitLabels();
    resize(width(), creationHeight);
}

QStringList TMeterRatePanel::WidestRateTexts() {
    // In bytes: four digits of whole units, 1,023.99, the most that shows
    // below the next unit, for each unit that can come with them. In bits
    // 999.99 of each unit, the most any of them shows. Formatted as the
    // labels format a rate, in this locale's separators, so that switching
    // units never resizes the labels.
    QStringList texts;
    for (const int shift : {10, 20, 30, 40})
        texts << FormatRate((std::uint64_t{102399} << shift) / 100, TRateUnit::Bytes);
    for (std::uint64_t unit = 1000; unit <= 1000000000000ULL; unit *= 1000)
        texts << FormatBits(99999 * unit / 100) + QStringLiteral("/s");
    return texts;
}

void TMeterRatePanel::FitLabels() {
    int width = 0, height = labelMinimumHeight;
    for (const QLabel* label : {lblDownValue, lblUpValue}) {
        const QFontMetrics metrics(label->font());
        for (const QString& text : WidestRateTexts())
            width = std::max(width, metrics.horizontalAdvance(text));
        height = std::max(height, metrics.height());
    }
    labelSize_ = QSize(width + labelSlack, height);
    // Both rows have the same fixed size, so a new rate text only repaints
    // its label: no layout request to the panel.
    lblDownValue->setFixedSize(labelSize_);
    lblUpValue->setFixedSize(labelSize_);
    shift_ = std::max(0, labelLeftLimit - (labelRight - labelSize_.width()));
    setFixedWidth(PanelWidth + shift_);
}

QLabel* TMeterRatePanel::MakeRateLabel(const char* name, int pixelHeight, const QColor& color) {
    auto* label = new QLabel(QStringLiteral("00.00 KB/s"), this);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The desktop's own sans-serif: a family every Linux desktop has.
    QFont font = QApplication::font();
    font.setFamily(QApplication::font().family()); // not the window's own family
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    SetTextColor(label, color);
    return label;
}

QLabel* TMeterRatePanel::MakeArrow(const char* name, bool down) {
    auto* arrow = new QLabel(this);
    arrow->setObjectName(QLatin1String(name));
    arrow->setPixmap(ArrowPicture(down));
    arrow->setScaledContents(true);
    return arrow;
}

void TMeterRatePanel::SetTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void TMeterRatePanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int h = height();
    shpBackNumeric->setGeometry(rect().adjusted(frameInset, frameInset, -frameInset, -frameInset));
    const int labelLeft = labelRight + shift_ - labelSize_.width();
    // Centred on the arrows' rows, which a taller font would overhang.
    const int rise = (labelSize_.height() - labelMinimumHeight) / 2;
    lblDownValue->setGeometry(QRect(QPoint(labelLeft, labelTop - rise), labelSize_));
    imgDown->setGeometry(downArrowRect.translated(shift_, 0));
    lblUpValue->setGeometry(FromBottom(QRect(QPoint(labelLeft, upLabelTop - rise), labelSize_), h));
    imgUp->setGeometry(FromBottom(upArrowRect.translated(shift_, 0), h));
}

} // namespace kz
