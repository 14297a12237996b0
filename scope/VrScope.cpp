#include "VrScope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "VrScopeCanvas.h"

namespace kz {

namespace {

// The values a sample may take: every one fits a 10-character record.
int Allowed(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, kScopeIntMin, kScopeIntMax));
}

// Pixel size of the scale text: small beside the traces, still readable.
constexpr int scaleTextPixelSize = 9;

} // namespace

TVrScope::TVrScope(QWidget* parent)
    : TVrGraphicImageControl(parent), scopeTimer_(std::make_unique<TVrTimer>()), channels_(this) {
    resize(249, 137);
    SetColor(clBlack);
    // The timer runs only while Active and AutoUpdate are both on.
    scopeTimer_->SetEnabled(active_ && autoUpdate_);
    scopeTimer_->SetInterval(100);
    scopeTimer_->SetOnTimer([this](TVrTimer*) { TimerTick(); });
    // The scale text in the desktop's own sans-serif, whatever family the
    // parent window asks for.
    QFont small = QApplication::font();
    small.setFamily(QApplication::font().family());
    small.setPixelSize(scaleTextPixelSize);
    setFont(small);
}

TVrScope::~TVrScope() {
    // No tick may arrive while the channels are being freed.
    scopeTimer_.reset();
}

void TVrScope::SetAutoUpdate(bool value) {
    autoUpdate_ = value;
    scopeTimer_->SetEnabled(autoUpdate_ && active_);
}

void TVrScope::SetActive(bool value) {
    if (value == active_)
        return;
    active_ = value;
    scopeTimer_->SetEnabled(active_ && autoUpdate_);
}

int TVrScope::Interval() const {
    return static_cast<int>(scopeTimer_->Interval());
}

void TVrScope::SetInterval(int value) {
    if (value < 0)
        return;
    scopeTimer_->SetInterval(static_cast<std::uint32_t>(value));
}

bool TVrScope::Threaded() const {
    return scopeTimer_->TimerType() == ttThread;
}

void TVrScope::SetThreaded(bool value) {
    scopeTimer_->SetTimerType(value ? ttThread : ttSystem);
}

void TVrScope::SetMaxValue(int value) {
    if (value == maxValue_ || value <= minValue_ || value > kScopeIntMax)
        return;
    maxValue_ = value;
    UpdateControl();
}

void TVrScope::SetMinValue(int value) {
    if (value == minValue_ || value >= maxValue_ || value < kScopeIntMin)
        return;
    minValue_ = value;
    UpdateControl();
}

void TVrScope::SetDirection(TScrolldirection value) {
    if (value == direction_)
        return;
    direction_ = value;
    UpdateControl();
}

void TVrScope::SetGridSize(int value) {
    // The grid loops advance by GridSize, so it must stay positive.
    if (value == gridSize_ || value < 1)
        return;
    gridSize_ = value;
    UpdateControl();
}

void TVrScope::SetGridLineWidth(int value) {
    if (value == gridLineWidth_)
        return;
    gridLineWidth_ = value;
    UpdateControl();
}

void TVrScope::SetGridColor(TColor value) {
    if (value == gridColor_)
        return;
    gridColor_ = value;
    UpdateControl();
}

void TVrScope::SetBaseOffset(int value) {
    if (value == baseOffset_ || value < 0 || value > 100)
        return;
    baseOffset_ = value;
    UpdateControl();
}

void TVrScope::SetBaseColor(TColor value) {
    if (value == baseColor_)
        return;
    baseColor_ = value;
    UpdateControl();
}

void TVrScope::SetFrequency(int value) {
    // The trace loops advance by Frequency, so it must stay positive.
    if (value == frequency_ || value < 1)
        return;
    frequency_ = value;
    UpdateControl();
}

void TVrScope::SetScaleText(const QString& value) {
    if (value == scaleText_)
        return;
    scaleText_ = value;
    UpdateControl();
}

void TVrScope::UpdateControl() {
    if (updateDepth_ > 0) {
        updatePending_ = true;
        return;
    }
    TVrGraphicImageControl::UpdateControl();
}

void TVrScope::EndUpdate() {
    if (updateDepth_ == 0 || --updateDepth_ > 0 || !updatePending_)
        return;
    updatePending_ = false;
    UpdateControl();
}

void TVrScope::AddValue(int channel, std::int64_t value) {
    if (channels_.Count() == 0)
        return;
    channel = std::clamp(channel, 0, channels_.Count() - 1);
    // The true value, not limited to the current range: a later range
    // draws it in proportion.
    channels_[channel]->PushSample(Allowed(value), bufferSize_);
    if (!painting_)
        UpdateControl();
}

std::size_t TVrScope::VisibleSampleCount() const {
    const std::int64_t w = width();
    if (w <= 0)
        return 0;
    // Sample k is drawn at k * Frequency from the newest edge, and its
    // segment from sample k - 1 reaches into the picture while
    // (k - 1) * Frequency < Width: ceil(Width / Frequency) + 1 samples.
    const std::int64_t step = frequency_;
    return static_cast<std::size_t>((w + step - 1) / step + 1);
}

std::optional<int> TVrScope::VisibleMaximum() const {
    const std::size_t window = VisibleSampleCount();
    std::optional<int> largest;
    for (int c = 0; c < channels_.Count(); ++c) {
        const TVrChannel& channel = *channels_[c];
        if (!channel.Visible())
            continue;
        const std::optional<int> m = channel.NewestMaximum(window);
        if (m && (!largest || *m > *largest))
            largest = m;
    }
    return largest;
}

void TVrScope::TimerTick() {
    if (animateGrid_) {
        // In 64 bits and reduced modulo GridSize, so that a Frequency or
        // GridSize near the top of int neither overflows nor lets the phase
        // run away: for a Frequency up to GridSize this is the same as one
        // subtraction or addition of GridSize.
        const std::int64_t grid = gridSize_;
        std::int64_t phase = gridPhase_;
        if (direction_ == sdRightToLeft) {
            phase = (phase + frequency_) % grid;
        } else {
            phase = ((phase - frequency_) % grid + grid) % grid;
            if (phase <= 0)
                phase += grid;
        }
        gridPhase_ = static_cast<int>(phase);
    }
    for (int i = 0; i < channels_.Count(); ++i) {
        int value = minValue_;
        if (onNeedData_)
            onNeedData_(this, i, value);
        // The handler may have added or removed channels.
        if (i >= channels_.Count())
            break;
        channels_[i]->PushSample(Allowed(value), bufferSize_);
    }
    if (!painting_)
        UpdateControl();
}

void TVrScope::Paint() {
    painting_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{painting_};
    DrawBackground();
    DrawChannels();
    DrawScaleText();
    TVrGraphicImageControl::Paint();
}

TVrScope::BackgroundKey TVrScope::CurrentBackgroundKey() const {
    BackgroundKey key;
    key.width = width();
    key.height = height();
    key.color = ToQColor(Color()).rgb();
    key.gridColor = ToQColor(gridColor_).rgb();
    key.baseColor = ToQColor(baseColor_).rgb();
    key.showGrid = showGrid_;
    key.gridSize = gridSize_;
    key.gridLineWidth = gridLineWidth_;
    key.gridPhase = gridPhase_;
    key.baseOffset = baseOffset_;
    return key;
}

void TVrScope::DrawBackground() {
    QImage& image = MutableImageBitmap();
    // In transparent mode ClearBitmap keeps what the image holds: nothing to
    // replay.
    if (Transparent()) {
        ClearBitmap();
        if (showGrid_)
            DrawGrid();
        return;
    }
    const BackgroundKey key = CurrentBackgroundKey();
    if (key == backgroundKey_ && background_.size() == image.size() &&
        background_.bytesPerLine() == image.bytesPerLine()) {
        std::memcpy(image.bits(), background_.constBits(),
                    static_cast<std::size_t>(image.sizeInBytes()));
        return;
    }
    ClearBitmap();
    if (showGrid_)
        DrawGrid();
    // The raster painter has written its lines into the pixels already.
    background_ = image.copy();
    backgroundKey_ = key;
}

void TVrScope::DrawGrid() {
    baseRow_ = BaseRow();
    TVrScopeCanvas canvas(*BitmapCanvas(), MutableImageBitmap());
    canvas.SetPen(gridColor_, gridLineWidth_);
    const int w = width();
    const int h = height();
    // x := -GridPhase; while x <= Width: line (x, 0) - (x, Height).
    canvas.Columns(-gridPhase_, gridSize_, w, 0, h);
    // Horizontal lines sit at whole multiples of GridSize from the base line;
    // the last one above lies outside the image and is clipped. 64 bits: a
    // GridSize near the top of int must not overflow.
    long long y = baseRow_;
    if (y >= 0) {
        do {
            y -= gridSize_;
            canvas.Line(0, y, w, y);
        } while (y >= 0);
    }
    y = baseRow_;
    while (y <= h) {
        y += gridSize_;
        canvas.Line(0, y, w, y);
    }
    canvas.Flush();
    canvas.SetPen(baseColor_, gridLineWidth_);
    canvas.Line(0, baseRow_, w, baseRow_);
    canvas.Flush();
}

// The pixels that the walk below paints with a thin pen at Frequency 1,
// right to left, column by column. Sample k lies at x = Width - k, and
// y(-1) and y(Count) are the base row. Each line there ends one column
// from where it starts, and the lines' pixels in column Width - k are:
//  - Line style, and the first column of Bar: the rows from y(k) towards
//    y(k - 1), without y(k - 1) itself (Qt puts that one in the column to
//    the right), or y(k) alone when the two are equal;
//  - Bar style after the first column: the riser from y(k - 1) to y(k),
//    both included, which also covers both steps' ends.
// The walk stops after the sample at x = 0, or after the drop to the base
// row when the history runs out first.
void TVrScope::DrawColumnRuns(TVrScopeCanvas& canvas, const TVrSampleHistory& history, bool bars) {
    const long long w = width();
    const long long h = height();
    const std::size_t count = history.Count();
    long long previous = baseRow_;
    for (long long k = 0; k <= w; ++k) {
        const bool drop = static_cast<std::size_t>(k) == count;
        const long long y =
            drop ? baseRow_
                 : std::clamp<long long>(rowScale_.Row(history.At(static_cast<std::size_t>(k))), 0,
                                         h);
        if (bars && k > 0)
            canvas.Column(w - k, previous, y);
        else if (y == previous)
            canvas.Column(w - k, y, y);
        else
            canvas.Column(w - k, y, y < previous ? previous - 1 : previous + 1);
        if (drop)
            break;
        previous = y;
    }
}

void TVrScope::DrawChannels() {
    baseRow_ = BaseRow();
    rowScale_.Reset(minValue_, maxValue_, height());
    // Every area first, so that no fill covers another trace's line.
    for (int c = 0; c < channels_.Count(); ++c) {
        const TVrChannel& channel = *channels_[c];
        if (channel.Visible() && channel.Style() == gsArea)
            DrawAreaFill(channel);
    }
    TVrScopeCanvas canvas(*BitmapCanvas(), MutableImageBitmap());
    // From the first channel to the last, so that the later ones lie on top:
    // in the meter the upload trace, usually the smaller, over the download.
    for (int c = 0; c < channels_.Count(); ++c) {
        const TVrChannel& channel = *channels_[c];
        if (channel.Visible())
            DrawTrace(canvas, channel, channel.Color());
    }
}

void TVrScope::DrawTrace(TVrScopeCanvas& canvas, const TVrChannel& channel, TColor color) {
    const int w = width();
    const int h = height();
    const long long step = frequency_; // Width + Frequency may pass the top of int
    const TVrSampleHistory& history = channel.History();
    const bool bars = channel.Style() == gsBar;
    canvas.SetPen(color, channel.Width());
    // At one pixel per sample, right to left, every line joins the same
    // or neighbouring columns: each column's pixels are one run.
    if (step == 1 && direction_ == sdRightToLeft && canvas.Thin()) {
        canvas.BeginSpans();
        DrawColumnRuns(canvas, history, bars);
        return;
    }
    long long x = step + (direction_ == sdRightToLeft ? w : 0);
    canvas.MoveTo(x, baseRow_);
    std::size_t next = 0; // the newest sample not yet drawn
    while (x > 0) {
        if (next == history.Count()) {
            canvas.LineTo(x - step, baseRow_);
            break;
        }
        // A sample outside the range in force is drawn at the edge it
        // passes.
        const long long y = std::clamp<long long>(rowScale_.Row(history.At(next++)), 0, h);
        canvas.LineTo(x - step, y);
        x += direction_ == sdRightToLeft ? -step : step;
        if (bars)
            canvas.LineTo(x - step, y);
    }
    canvas.Flush();
}

QRgb TVrScope::AreaShade(QRgb trace, QRgb under) {
    // Two fifths of the trace's colour over three of what lies beneath,
    // rounded: a paler shade on any background, the grid still showing.
    const auto mix = [](int t, int u) { return (2 * t + 3 * u + 2) / 5; };
    return qRgb(mix(qRed(trace), qRed(under)), mix(qGreen(trace), qGreen(under)),
                mix(qBlue(trace), qBlue(under)));
}

void TVrScope::DrawAreaFill(const TVrChannel& channel) {
    const long long w = width();
    const long long h = height();
    const std::size_t count = channel.History().Count();
    if (count < 2 || w <= 0 || h <= 0)
        return;
    // The columns from the newest sample to the oldest.
    const long long reach = static_cast<long long>(count - 1) * frequency_;
    const long long first = std::max(direction_ == sdRightToLeft ? w - reach : 0LL, 0LL);
    const long long last = std::min(direction_ == sdRightToLeft ? w : reach, w - 1);
    if (first > last)
        return;
    // The trace's line alone, drawn as it will be drawn, white on black:
    // in each column the area starts right below its lowest pixel, so it
    // never shows above the line, whatever the pen and the step.
    if (areaMask_.size() != size())
        areaMask_ = QImage(size(), QImage::Format_RGB32);
    areaMask_.fill(Qt::black);
    {
        QPainter painter(&areaMask_);
        TVrScopeCanvas mask(painter, areaMask_);
        DrawTrace(mask, channel, clWhite);
    }
    QImage& image = MutableImageBitmap();
    const QRgb trace = ToQColor(channel.Color()).rgb();
    for (long long x = first; x <= last; ++x) {
        long long top = h; // the row below the line's lowest pixel
        for (long long y = h - 1; y >= 0; --y)
            if (qRed(areaMask_.pixel(static_cast<int>(x), static_cast<int>(y))) != 0) {
                top = y + 1;
                break;
            }
        for (long long y = top; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
            row[x] = AreaShade(trace, row[x]) | 0xFF000000u;
        }
    }
}

double TVrScope::RelativeLuminance(const QColor& color) {
    // sRGB channel values made linear once, as the definition has it.
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> table{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            const double c = static_cast<double>(i) / 255.0;
            table[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return table;
    }();
    const QRgb rgb = color.rgb();
    return 0.2126 * linear[static_cast<std::size_t>(qRed(rgb))] +
           0.7152 * linear[static_cast<std::size_t>(qGreen(rgb))] +
           0.0722 * linear[static_cast<std::size_t>(qBlue(rgb))];
}

double TVrScope::ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TVrScope::ScaleTextColor(const QColor& grid, const QColor& background) {
    // The grid's hue at a value far enough from the background's lightness:
    // a grid line colour is meant to be faint, the text must be read.
    const QColor hsv = grid.toHsv();
    const bool darkBackground = qGray(background.rgb()) < 128;
    const int value = darkBackground ? std::max(hsv.value(), 0xB0) : std::min(hsv.value(), 0x50);
    const QColor tinted = QColor::fromHsv(hsv.hsvHue(), hsv.hsvSaturation(), value).toRgb();
    if (ContrastRatio(tinted, background) >= ScaleTextContrast)
        return tinted;
    // Some hues stay dark at any value (blue), and a mid-grey background is
    // close to both ends: on towards white or black, whichever stands out
    // more from the background (one of them always reaches 4.58:1), only as
    // far as it takes, so that the hue stays where it can.
    const QColor end = ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background)
                           ? QColor(Qt::white)
                           : QColor(Qt::black);
    const auto mix = [](int from, int to, int step) {
        return from + static_cast<int>(std::lround((to - from) * step / 255.0));
    };
    for (int step = 1; step < 255; ++step) {
        const QColor mixed(mix(tinted.red(), end.red(), step),
                           mix(tinted.green(), end.green(), step),
                           mix(tinted.blue(), end.blue(), step));
        if (ContrastRatio(mixed, background) >= ScaleTextContrast)
            return mixed;
    }
    return end;
}

void TVrScope::DrawScaleText() {
    if (scaleText_.isEmpty())
        return;
    const QColor color = ScaleTextColor(ToQColor(gridColor_), ToQColor(Color()));
    // The text is rendered once and then only blended in: shaping it on
    // every repaint would cost more than the rest of the picture.
    if (scaleTextImage_.isNull() || scaleTextDrawn_ != scaleText_ ||
        scaleTextColor_ != color.rgb() || scaleTextFont_ != font()) {
        const QFontMetrics metrics(font());
        scaleTextImage_ = QImage(metrics.horizontalAdvance(scaleText_) + 2, metrics.height(),
                                 QImage::Format_ARGB32_Premultiplied);
        scaleTextImage_.fill(Qt::transparent);
        QPainter painter(&scaleTextImage_);
        painter.setFont(font());
        painter.setPen(color);
        painter.drawText(0, metrics.ascent(), scaleText_);
        scaleTextDrawn_ = scaleText_;
        scaleTextColor_ = color.rgb();
        scaleTextFont_ = font();
    }
    QPainter& canvas = *BitmapCanvas();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.drawImage(2, 0, scaleTextImage_);
}

} // namespace kz
