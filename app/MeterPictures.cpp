/*
 * Draws every picture the meter shows with QPainter: the rate arrows, the eight action pictures,
 * the program icon and the tray's level icon. The action pictures share one 16 x 16 transparent
 * pixmap, chosen by index in ActionPicture and drawn by one helper each. The icon functions render
 * a QImage at each size a tray or desktop may ask for and gather them into one QIcon. The tray
 * icon reuses LimitFrameColor for the frame it draws around the bars while a limit is passed.
 */
#include "MeterPictures.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "MeterScale.h"

namespace kz {

namespace {

// Filled with transparent so only what a helper paints shows; the area it leaves alone stays
// see-through.
QPixmap Blank(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Coordinates ending in .5 put this one-pixel pen on whole pixels, so outlines stay sharp under
// antialiasing.
void Outline(QPainter& p, const QColor& fill) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(fill);
}

void DrawExit(QPainter& p) { // a door with an arrow leaving it
    Outline(p, QColor(160, 110, 60));
    p.drawRect(QRectF(2.5, 1.5, 7, 13));
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(QPointF(7, 8), QPointF(14, 8));
    p.setBrush(QColor(200, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(15.5, 8), QPointF(11.5, 4), QPointF(11.5, 12)}));
}

void DrawConfiguration(QPainter& p) { // a cog wheel
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 110));
    // Eight teeth turned 45 degrees apart make a full turn, so the painter ends unrotated; the
    // teeth reach from radius 3.5 to 7.5 and the disc of radius 5 covers their inner ends.
    p.translate(8, 8);
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-1.5, -7.5, 3, 4));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 5, 5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 2, 2);
}

void DrawSpare(QPainter& p) { // a sheet of paper
    Outline(p, Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 5.5));
    p.drawLine(QPointF(5.5, 8.5), QPointF(10.5, 8.5));
}

// Leaves a white, round-capped pen and no brush, for the glyph the caller draws next; drawPoint
// with this pen gives a round dot two pixels wide.
void DrawRoundBadge(QPainter& p, const QColor& color) {
    Outline(p, color);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void DrawHelp(QPainter& p) { // a question mark in a blue disc
    DrawRoundBadge(p, QColor(30, 90, 200));
    QPainterPath hook;
    hook.moveTo(5.5, 6);
    hook.cubicTo(5.5, 2.5, 10.5, 2.5, 10.5, 5.5);
    hook.cubicTo(10.5, 7.5, 8, 7.5, 8, 10);
    p.drawPath(hook);
    p.drawPoint(QPointF(8, 12.5));
}

void DrawAbout(QPainter& p) { // an "i" in a green disc
    DrawRoundBadge(p, QColor(20, 140, 60));
    p.drawPoint(QPointF(8, 4.5));
    p.drawLine(QPointF(8, 7.5), QPointF(8, 12));
}

void DrawUpdate(QPainter& p) { // a globe with a downward arrow
    Outline(p, QColor(120, 180, 240));
    p.drawEllipse(QRectF(0.5, 0.5, 12, 12));
    p.drawLine(QPointF(0.5, 6.5), QPointF(12.5, 6.5));
    p.drawEllipse(QRectF(3.5, 0.5, 6, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 0));
    p.drawPolygon(QPolygonF({QPointF(9, 9), QPointF(15.5, 9), QPointF(12.25, 15.5)}));
}

void DrawHide(QPainter& p) { // a small window with a bar at its foot
    Outline(p, Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 10));
    p.setBrush(QColor(0, 60, 160));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
}

void DrawHistory(QPainter& p) { // red and green bars in pairs on a base line
    p.setPen(Qt::NoPen);
    const struct {
        double x, top;
        QColor color;
    } bars[] = {{1.5, 7, QColor(200, 0, 0)},
                {4.5, 10, QColor(0, 160, 0)},
                {8.5, 3, QColor(200, 0, 0)},
                {11.5, 8, QColor(0, 160, 0)}};
    // Each bar runs from its top down to y 14, just above the base line at 14.5; the top of 3
    // gives the tallest, 11 high.
    for (const auto& bar : bars) {
        p.setBrush(bar.color);
        p.drawRect(QRectF(bar.x, bar.top, 3, 14 - bar.top));
    }
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawLine(QPointF(0.5, 14.5), QPointF(15.5, 14.5));
}

} // namespace

QPixmap ArrowPicture(bool down) {
    QPixmap pixmap(14, 13);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    // No antialiasing, so the white and black stay pure on whole pixels. Down: the shaft fills
    // rows 0 to 5 in columns 5 to 8 and the head spans all 14 columns from row 6 to a two-pixel
    // tip at row 12; up mirrors it, with the shaft in rows 7 to 12.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A shaft four pixels wide and a head across the whole width.
    if (down) {
        p.drawRect(5, 0, 4, 6);
        p.drawPolygon(QPolygon({QPoint(0, 6), QPoint(13, 6), QPoint(7, 12), QPoint(6, 12)}));
    } else {
        p.drawRect(5, 7, 4, 6);
        p.drawPolygon(QPolygon({QPoint(0, 6), QPoint(13, 6), QPoint(7, 0), QPoint(6, 0)}));
    }
    return pixmap;
}

QPixmap ActionPicture(int index) {
    QPixmap pixmap = Blank(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:
        DrawExit(p);
        break;
    case 1:
        DrawConfiguration(p);
        break;
    case 2:
        DrawSpare(p);
        break;
    case 3:
        DrawHelp(p);
        break;
    case 4:
        DrawAbout(p);
        break;
    case 5:
        DrawUpdate(p);
        break;
    case 6:
        DrawHide(p);
        break;
    case 7:
        DrawHistory(p);
        break;
    // An unknown index falls through and returns the blank transparent 16 x 16 pixmap.
    default:
        break;
    }
    return pixmap;
}

QImage ProgramIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in 16-unit coordinates and scaled, so a 48-pixel image is the same drawing three times
    // larger.
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(QColor(192, 192, 192), 1));
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
    p.setPen(QPen(QColor(70, 70, 70), 0.5));
    // The grid lines fall at 4, 8 and 12 both ways; the red trace is drawn last so it lies over
    // the green where they cross.
    for (double x = 4; x < 15; x += 4)
        p.drawLine(QPointF(x, 1.5), QPointF(x, 14.5));
    for (double y = 4; y < 15; y += 4)
        p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    p.setPen(QPen(QColor(0, 255, 0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF(
        {QPointF(2, 13), QPointF(5, 11), QPointF(8, 12), QPointF(11, 9), QPointF(14, 10)}));
    p.setPen(QPen(QColor(255, 0, 0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(
        QPolygonF({QPointF(2, 10), QPointF(5, 5), QPointF(8, 8), QPointF(11, 3), QPointF(14, 6)}));
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    // QIcon picks the pixmap nearest the size asked for, so each listed size is drawn exactly
    // rather than scaled.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    return icon;
}

QColor LimitFrameColor() {
    return QColor(255, 0, 0);
}

QImage TrayLevelImage(int size, int downLevel, int upLevel, const QColor& downColor,
                      const QColor& upColor, bool limitPassed) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(192, 192, 192)); // a silver edge around the black, as the program icon
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(1, 1, size - 2, size - 2, Qt::black);
    // Whole pixels: the steps of a 22-pixel icon are barely two rows high.
    const int margin = std::max(2, size / 8);
    const int gap = std::max(1, size / 11);
    const int barWidth = (size - 2 * margin - gap) / 2;
    const int bottom = size - margin;
    const int height = size - 2 * margin;
    // When each step is at least three rows tall, each step's top row is left black to part it
    // from the next.
    const bool spaced = height / TrayLevelSteps >= 3; // room for a dark row between steps
    const auto bar = [&](int left, int level, const QColor& color) {
        const QColor dim =
            QColor::fromRgbF(color.redF() / 4, color.greenF() / 4, color.blueF() / 4);
        for (int step = 0; step < TrayLevelSteps; ++step) {
            // Step s fills rows from bottom - height*(s+1)/N up to bottom - 1, the integer
            // division spreading any leftover rows over the steps; lit steps use the colour and
            // the rest a quarter of each channel.
            const int low = bottom - height * step / TrayLevelSteps;
            const int high = bottom - height * (step + 1) / TrayLevelSteps + (spaced ? 1 : 0);
            p.fillRect(left, high, barWidth, low - high, step < level ? color : dim);
        }
    };
    // Levels are clamped, so a negative level lights no step and one above TrayLevelSteps lights
    // them all.
    bar(margin, std::clamp(downLevel, 0, TrayLevelSteps), downColor);
    bar(margin + barWidth + gap, std::clamp(upLevel, 0, TrayLevelSteps), upColor);
    if (limitPassed) {
        // Drawn on the black between the silver edge and the bars, so that
        // neither the edge nor a lit step hides it.
        // One pixel out from the bars on each side.
        const int top = bottom - height + (spaced ? 1 : 0) - 1;
        const int right = margin + 2 * barWidth + gap;
        p.setPen(LimitFrameColor());
        p.setBrush(Qt::NoBrush);
        p.drawRect(margin - 1, top, right - margin + 1, bottom - top);
    }
    return image;
}

QIcon TrayLevelIcon(int downLevel, int upLevel, const QColor& downColor, const QColor& upColor,
                    bool limitPassed) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(
            TrayLevelImage(size, downLevel, upLevel, downColor, upColor, limitPassed)));
    return icon;
}

} // namespace kz
