#include "VrScope.h"

#include <algorithm>
#include <cstring>

#include <QPainter>

#include "VrScopeCanvas.h"

namespace kz {

TVrScope::TVrScope(QWidget* parent)
    : TVrGraphicImageControl(parent), scopeTimer_(std::make_unique<TVrTimer>()), channels_(this) {
    resize(249, 137);
    SetColor(clBlack);
    // The timer runs only while Active and AutoUpdate are both on.
    scopeTimer_->SetEnabled(active_ && autoUpdate_);
    scopeTimer_->SetInterval(100);
    scopeTimer_->SetOnTimer([this](TVrTimer*) { TimerTick(); });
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

int TVrScope::Clamp(int value) const {
    return std::min(std::max(value, minValue_), maxValue_);
}

void TVrScope::AddValue(int channel, int value) {
    if (channels_.Count() == 0)
        return;
    channel = std::clamp(channel, 0, channels_.Count() - 1);
    channels_[channel]->PushSample(Clamp(value), bufferSize_);
    if (!painting_)
        UpdateControl();
}

void TVrScope::TimerTick() {
    if (animateGrid_) {
        if (direction_ == sdRightToLeft) {
            gridPhase_ += frequency_;
            if (gridPhase_ >= gridSize_)
                gridPhase_ -= gridSize_;
        } else {
            gridPhase_ -= frequency_;
            if (gridPhase_ <= 0)
                gridPhase_ += gridSize_;
        }
    }
    for (int i = 0; i < channels_.Count(); ++i) {
        int value = minValue_;
        if (onNeedData_)
            onNeedData_(this, i, value);
        // The handler may have added or removed channels.
        if (i >= channels_.Count())
            break;
        channels_[i]->PushSample(Clamp(value), bufferSize_);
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
    // the last one above lies outside the image and is clipped.
    int y = baseRow_;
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

void TVrScope::DrawChannels() {
    baseRow_ = BaseRow();
    const int w = width();
    const int h = height();
    const int step = frequency_;
    TVrScopeCanvas canvas(*BitmapCanvas(), MutableImageBitmap());
    rowScale_.Reset(minValue_, maxValue_, h);
    // From the last channel to the first, so channel 0 lies on top.
    for (int c = channels_.Count() - 1; c >= 0; --c) {
        const TVrChannel& channel = *channels_[c];
        if (!channel.Visible())
            continue;
        const TVrSampleHistory& history = channel.History();
        const bool bars = channel.Style() == gsBar;
        canvas.SetPen(channel.Color(), channel.Width());
        long long x = step + (direction_ == sdRightToLeft ? w : 0);
        canvas.MoveTo(x, baseRow_);
        std::size_t next = 0; // the newest sample not yet drawn
        while (x > 0) {
            if (next == history.Count()) {
                canvas.LineTo(x - step, baseRow_);
                break;
            }
            const long long y = rowScale_.Row(history.At(next++));
            canvas.LineTo(x - step, y);
            x += direction_ == sdRightToLeft ? -step : step;
            if (bars)
                canvas.LineTo(x - step, y);
        }
        canvas.Flush();
    }
}

} // namespace kz
