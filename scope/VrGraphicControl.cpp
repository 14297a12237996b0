/*
 * Implements the windowless control's repaint requests, its loading gate and its notification
 * hooks. Qt's enter, leave and change events call the protected Do methods, which call the
 * matching hook when one is set. Derived controls can override the Do methods. While loading_ is
 * set, UpdateControl and ReapplyBounds return without painting. EndLoading clears the flag and
 * then calls Loaded.
 */
#include "VrGraphicControl.h"

#include <QEvent>

namespace kz {

TVrGraphicControl::TVrGraphicControl(QWidget* parent)
    : QWidget(parent), version_(QStringLiteral("1.3")) {}

TVrGraphicControl::~TVrGraphicControl() = default;

// This uses update(), not UpdateControl: it only schedules a paint, and loading_ does not hold it
// back.
void TVrGraphicControl::SetColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

// The flag is cleared before Loaded runs, so a repaint that Loaded requests through UpdateControl
// is not skipped.
void TVrGraphicControl::EndLoading() {
    loading_ = false;
    Loaded();
}

void TVrGraphicControl::UpdateControl() {
    if (loading_)
        return;
    // QWidget::repaint paints before it returns (when the control is shown).
    repaint();
}

void TVrGraphicControl::ReapplyAutoBounds() {
    ReapplyBounds();
}

void TVrGraphicControl::ReapplyBounds() {
    if (loading_)
        return;
    // The bounds are applied as they are, which changes nothing.
    UpdateControl();
}

void TVrGraphicControl::DoMouseEnter() {
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TVrGraphicControl::DoMouseLeave() {
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TVrGraphicControl::DoFontChanged() {
    if (OnFontChanged)
        OnFontChanged(this);
}

void TVrGraphicControl::DoTextChanged() {
    if (OnTextChanged)
        OnTextChanged(this);
}

void TVrGraphicControl::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    DoMouseEnter();
}

void TVrGraphicControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    DoMouseLeave();
}

void TVrGraphicControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        DoFontChanged();
    else if (event->type() == QEvent::WindowTitleChange)
        DoTextChanged();
}

} // namespace kz
