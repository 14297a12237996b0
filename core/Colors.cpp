/*
 * Converts between the stored 0x00BBGGRR colour values and QColor; system colours are looked up in
 * the application palette on every call.
 */
#include "Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace kz {

QColor ToQColor(TColor color) {
    // The low byte picks the system colour: clActiveCaption (0xFF000002) gives Highlight, and any
    // unknown index gives Window.
    if ((color >> 24) == 0xFF) {
        const QPalette palette = QGuiApplication::palette();
        switch (color & 0xFF) {
        case 2: // active caption
            return palette.color(QPalette::Active, QPalette::Highlight);
        case 1: // desktop
            return palette.color(QPalette::Active, QPalette::Dark);
        default:
            return palette.color(QPalette::Active, QPalette::Window);
        }
    }
    // For example, clRed 0x0000FF becomes red 255, green 0, blue 0.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color) {
    // Alpha is dropped, so the result never has the top byte 0xFF of a system colour.
    return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
           (static_cast<TColor>(color.blue()) << 16);
}

} // namespace kz
