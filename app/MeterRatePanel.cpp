#include "MeterRatePanel.h"

#include <QLabel>

#include "MeterPictures.h"

namespace kz {

namespace {

// Positions inside the panel at its creation height.
constexpr int creationHeight = 66;
constexpr int frameInset = 3; // bevel 2 and border 1
constexpr QRect downLabelRect(22, 12, 65, 13);
constexpr QRect upLabelRect(22, 42, 65, 13);
static_assert(downLabelRect.size() == upLabelRect.size());
constexpr QRect downArrowRect(92, 12, 14, 13);
constexpr QRect upArrowRect(92, 41, 14, 13);

QRect FromBottom(const QRect& atCreation, int height) {
    return atCreation.translated(0, height - creationHeight);
}

} // namespace

TMeterRatePanel::TMeterRatePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pnlLabel"));
    setFixedWidth(PanelWidth);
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

    lblDownValue = MakeRateLabel("lblDownValue", 8, QColor(255, 0, 0));
    imgDown = MakeArrow("imgDown", true);
    lblUpValue = MakeRateLabel("lblUpValue", 9, QColor(0, 255, 0));
    imgUp = MakeArrow("imgUp", false);
    resize(PanelWidth, creationHeight);
}

QLabel* TMeterRatePanel::MakeRateLabel(const char* name, int pixelHeight, const QColor& color) {
    auto* label = new QLabel(QStringLiteral("00.00 KB/s"), this);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Both rows have the same fixed size (placed in resizeEvent), so a new
    // rate text only repaints the label: no layout request to the panel.
    label->setFixedSize(downLabelRect.size());
    QFont font(QStringLiteral("MS Sans Serif"));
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
    lblDownValue->setGeometry(downLabelRect);
    imgDown->setGeometry(downArrowRect);
    lblUpValue->setGeometry(FromBottom(upLabelRect, h));
    imgUp->setGeometry(FromBottom(upArrowRect, h));
}

} // namespace kz
