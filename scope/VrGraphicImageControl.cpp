#include "VrGraphicImageControl.h"

#include <QPaintEvent>
#include <QPainter>

#include "ApplicationErrors.h"

namespace kz {

namespace {

// Points a member at a painter for the duration of a paint pass and resets
// it also when the pass throws.
class CanvasScope {
public:
    CanvasScope(QPainter*& slot, QPainter* painter) : slot_(slot) { slot_ = painter; }
    ~CanvasScope() { slot_ = nullptr; }
    CanvasScope(const CanvasScope&) = delete;
    CanvasScope& operator=(const CanvasScope&) = delete;

private:
    QPainter*& slot_;
};

} // namespace

TVrGraphicImageControl::TVrGraphicImageControl(QWidget* parent) : TVrGraphicControl(parent) {
    // The picture covers every pixel, so Qt need not paint what lies under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

TVrGraphicImageControl::~TVrGraphicImageControl() = default;

void TVrGraphicImageControl::SetTransparent(bool value) {
    if (value == transparent_)
        return;
    transparent_ = value;
    recaptureBackground_ = true;
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    UpdateControl();
}

void TVrGraphicImageControl::UpdateControl() {
    // Transparent mode: a captured background is reused by the next paint.
    if (transparent_ && !backgroundBitmap_.isNull())
        recaptureBackground_ = false;
    TVrGraphicControl::UpdateControl();
}

void TVrGraphicImageControl::PaintTo(QPainter& canvas) {
    const QSize size(width(), height());
    // Reallocate only when the size changed; the picture is redrawn in full.
    if (imageBitmap_.size() != size)
        imageBitmap_ = QImage(size, QImage::Format_RGB32);
    if (imageBitmap_.isNull()) {
        // A control of size 0 x 0: nothing to draw, nothing to copy.
        ++paintCount_;
        return;
    }
    // A copy taken by a caller (ImageBitmap) must not share the pixels that
    // this pass writes, both through the painter and directly.
    imageBitmap_.detach();
    QPainter bitmapCanvas(&imageBitmap_);
    CanvasScope bitmapSlot(bitmapCanvas_, &bitmapCanvas);
    CanvasScope canvasSlot(canvas_, &canvas);
    Paint();
    ++paintCount_;
}

void TVrGraphicImageControl::Paint() {
    if (canvas_ == nullptr)
        return;
    canvas_->setCompositionMode(QPainter::CompositionMode_Source);
    canvas_->drawImage(0, 0, imageBitmap_);
    if (transparent_)
        recaptureBackground_ = true;
}

void TVrGraphicImageControl::ClearBitmap() {
    if (bitmapCanvas_ == nullptr || transparent_)
        return;
    bitmapCanvas_->fillRect(0, 0, imageBitmap_.width(), imageBitmap_.height(), ToQColor(Color()));
}

void TVrGraphicImageControl::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    try {
        PaintTo(canvas);
    } catch (...) {
        // Qt's event delivery must not be unwound; the failure is reported
        // the way the application reports any failed event.
        ReportCurrentException();
    }
}

} // namespace kz
