#pragma once

#include <QImage>

#include "VrGraphicControl.h"

class QPainter;

namespace kz {

// A windowless control that draws its whole picture into an off-screen image
// (ImageBitmap, always the control's size) and copies that image to the
// screen in one block.
//
// A paint pass: ImageBitmap is resized if the control's size changed, a
// painter (BitmapCanvas) is opened on it, the virtual Paint runs, and the
// painters are closed again also when Paint throws. A descendant's Paint
// calls ClearBitmap, draws on BitmapCanvas and ends with the base Paint,
// which copies the image to Canvas.
class TVrGraphicImageControl : public TVrGraphicControl {
    Q_OBJECT
public:
    explicit TVrGraphicImageControl(QWidget* parent = nullptr);
    ~TVrGraphicImageControl() override;

    // The off-screen image as the last paint left it (Format_RGB32).
    const QImage& ImageBitmap() const { return imageBitmap_; }
    // Drawing surfaces, valid only while Paint runs (null otherwise).
    QPainter* BitmapCanvas() const { return bitmapCanvas_; }
    QPainter* Canvas() const { return canvas_; }

    // Transparent mode is not used by this program; the flag is kept so that
    // ClearBitmap can leave the image as it is when it is set.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);

    void UpdateControl() override;

    // One full paint pass onto `canvas` (the widget's own paint event uses
    // it; so do benchmarks that want the pass without the window system).
    void PaintTo(QPainter& canvas);
    // Number of paint passes completed so far.
    long long PaintCount() const { return paintCount_; }

protected:
    // Base version: copy ImageBitmap to Canvas at (0, 0), pixel for pixel.
    virtual void Paint();
    // Fill the whole of ImageBitmap with Color (unless transparent).
    virtual void ClearBitmap();
    // The image that BitmapCanvas paints on, for descendants that also write
    // its pixels directly while they paint.
    QImage& MutableImageBitmap() { return imageBitmap_; }

    void paintEvent(QPaintEvent* event) override;

private:
    QImage imageBitmap_;
    QImage backgroundBitmap_;
    bool recaptureBackground_ = true;
    bool transparent_ = false;
    QPainter* bitmapCanvas_ = nullptr;
    QPainter* canvas_ = nullptr;
    long long paintCount_ = 0;
};

} // namespace kz
