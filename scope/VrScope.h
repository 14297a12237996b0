#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "Colors.h"
#include "VrChannels.h"
#include "VrGraphicImageControl.h"
#include "VrScaling.h"
#include "VrScopeTypes.h"
#include "VrTimer.h"

namespace kz {

class TVrScope;
class TVrScopeCanvas;

// Supplies channel `channel`'s sample on a timer tick; `value` comes preset
// to MinValue and what the handler leaves in it is stored (limited to
// -999999999 .. 999999999).
using TVrNeedDataEvent = std::function<void(TVrScope* sender, int channel, int& value)>;

// The scrolling graph: each channel keeps a bounded history of integer
// samples, painted as a bar, line or area trace over a grid, newest sample
// at one edge and one Frequency step per sample.
//
// Use (GUI thread only):
//   auto* scope = new TVrScope(parentWidget);      // 249 x 137, black
//   scope->Channels().Add()->SetColor(clRed);       // channel 0
//   scope->Channels()[0]->SetStyle(gsBar);
//   scope->SetMaxValue(1048576);
//   scope->SetActive(true);                        // starts the own timer
//   scope->AddValue(0, bytesPerSecond);            // stores and repaints
//
// Every sample, from AddValue or from the scope's own timer (TimerTick), is
// stored with its own value (only limited to -999999999 .. 999999999) and
// followed by a full repaint at once: the picture is rebuilt from the
// histories into ImageBitmap, each sample drawn against the range in force
// (a value outside it at the top or bottom edge), and copied to the screen
// in one block. Between BeginUpdate and EndUpdate (or while a TVrScopeUpdate
// lives) repaint requests are collected into one repaint at the end, so that
// a caller can push a sample per channel and set the range in one picture.
// Channels are drawn in order, each over the ones before it.
//
// Setters ignore the current value; the setters of visual properties
// repaint, AnimateGrid, ShowGrid, BufferSize
// and OnNeedData only store (they show at the next paint or push).
//
// Defaults: AutoUpdate on, Interval 100, AnimateGrid on, ShowGrid on,
// MaxValue 100, MinValue 0, no channels, sdRightToLeft, GridSize 16,
// GridLineWidth 1, GridColor green, BaseOffset 50, BaseColor lime,
// Frequency 1, BufferSize 999, Threaded on, Active off.
class TVrScope : public TVrGraphicImageControl {
    Q_OBJECT
public:
    explicit TVrScope(QWidget* parent = nullptr);
    // Stops and joins the timer first, then frees the channels.
    ~TVrScope() override;

    // The timer runs while both Active and AutoUpdate are on.
    bool AutoUpdate() const { return autoUpdate_; }
    void SetAutoUpdate(bool value);
    bool Active() const { return active_; }
    void SetActive(bool value);
    // Timer period in milliseconds (a negative value is ignored).
    int Interval() const;
    void SetInterval(int value);
    // True: the timer uses a worker thread; false: an event-loop timer.
    bool Threaded() const;
    void SetThreaded(bool value);

    // Whether the vertical grid lines move with the timer's ticks.
    bool AnimateGrid() const { return animateGrid_; }
    void SetAnimateGrid(bool value) { animateGrid_ = value; }
    // Whether the grid and the base line are painted.
    bool ShowGrid() const { return showGrid_; }
    void SetShowGrid(bool value) { showGrid_ = value; }

    // The value range, MinValue < MaxValue at all times: a MaxValue not above
    // MinValue, a MinValue not below MaxValue, or a value outside
    // -999999999 .. 999999999 is ignored.
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value);
    int MinValue() const { return minValue_; }
    void SetMinValue(int value);

    TVrChannels& Channels() { return channels_; }
    const TVrChannels& Channels() const { return channels_; }

    TScrolldirection Direction() const { return direction_; }
    void SetDirection(TScrolldirection value);
    // Distance in pixels between grid lines; below 1 is ignored.
    int GridSize() const { return gridSize_; }
    void SetGridSize(int value);
    // Pen width of the grid and base line; 0 is the thinnest line.
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int value);
    TColor GridColor() const { return gridColor_; }
    void SetGridColor(TColor value);
    // Height of the base line above the bottom in percent (0 .. 100; other
    // values are ignored).
    int BaseOffset() const { return baseOffset_; }
    void SetBaseOffset(int value);
    TColor BaseColor() const { return baseColor_; }
    void SetBaseColor(TColor value);
    // Horizontal pixels per sample; below 1 is ignored.
    int Frequency() const { return frequency_; }
    void SetFrequency(int value);
    // Most samples kept per channel; a smaller value trims at the next push.
    int BufferSize() const { return bufferSize_; }
    void SetBufferSize(int value) { bufferSize_ = value; }

    const TVrNeedDataEvent& OnNeedData() const { return onNeedData_; }
    void SetOnNeedData(TVrNeedDataEvent handler) { onNeedData_ = std::move(handler); }

    // Appends a sample to a channel (the index is clamped to the existing
    // channels, the value into -999999999 .. 999999999, never into the
    // current range) and repaints unless a paint is in progress. Does
    // nothing without channels.
    void AddValue(int channel, std::int64_t value);

    // Repaint requests between the two are collected; the outermost
    // EndUpdate repaints once if any came. Calls nest.
    void BeginUpdate() { ++updateDepth_; }
    void EndUpdate();
    void UpdateControl() override;

    // How many of each channel's newest samples reach into the picture at
    // the current width and Frequency.
    std::size_t VisibleSampleCount() const;
    // The largest of those samples over the visible channels, or none when
    // no visible channel has a sample. O(1) per call while the width and
    // Frequency stay the same, whatever the length of the histories.
    std::optional<int> VisibleMaximum() const;

    // A short text drawn in the top-left corner over the traces (the
    // full-scale value, for instance), in a colour that reads against the
    // background whatever colours the user picks (ScaleTextColor); empty
    // draws nothing.
    QString ScaleText() const { return scaleText_; }
    void SetScaleText(const QString& value);
    // The colour of that text for a grid and background colour: the grid's
    // hue and saturation at a value of at least 0xB0 on a dark background
    // (grey level below 128), at most 0x50 on a light one. When that does
    // not reach a contrast ratio of ScaleTextContrast against the background
    // (a blue on black, a mid-grey background), it is mixed towards white or
    // black, whichever contrasts more with the background, in the fewest of
    // 255 steps that reach it. The ratio is WCAG's: (L1 + 0.05) / (L2 + 0.05)
    // of the two relative luminances, the larger over the smaller.
    static QColor ScaleTextColor(const QColor& grid, const QColor& background);
    static constexpr double ScaleTextContrast = 4.5; // WCAG's minimum for body text
    // WCAG's relative luminance (0 black .. 1 white) and contrast ratio
    // (1 .. 21); alpha is ignored.
    static double RelativeLuminance(const QColor& color);
    static double ContrastRatio(const QColor& a, const QColor& b);

    // The colour of a gsArea channel's area over a pixel beneath it: two
    // fifths of the trace's colour, three of the pixel's.
    static QRgb AreaShade(QRgb trace, QRgb under);

    // The timer's handler: moves an animated grid one step, adds one sample
    // per channel (from OnNeedData, else MinValue) and repaints. Tests call
    // it directly to drive a tick.
    void TimerTick();

    // Inspection: the vertical grid lines' offset, the base line's row for
    // the current size, whether a paint runs, and the internal timer.
    int GridPhase() const { return gridPhase_; }
    int BaseRow() const { return BaseRowFor(height(), baseOffset_); }
    bool Painting() const { return painting_; }
    const TVrTimer& ScopeTimer() const { return *scopeTimer_; }

protected:
    void Paint() override;
    void DrawGrid();
    void DrawChannels();

private:
    // What the background (fill, grid and base line) depends on, colours as
    // drawn (a system colour resolved).
    struct BackgroundKey {
        int width = -1, height = -1;
        QRgb color = 0, gridColor = 0, baseColor = 0;
        bool showGrid = false;
        int gridSize = 0, gridLineWidth = 0, gridPhase = 0, baseOffset = 0;
        bool operator==(const BackgroundKey&) const = default;
    };
    BackgroundKey CurrentBackgroundKey() const;
    // ClearBitmap and DrawGrid, or a copy of the pixels they left last time
    // when nothing they depend on has changed since: every repaint rebuilds
    // the whole picture, and the lattice is most of the drawing.
    void DrawBackground();
    void DrawScaleText();
    void DrawColumnRuns(TVrScopeCanvas& canvas, const TVrSampleHistory& history, bool bars);
    // One channel's line (its bars, or the line of gsLine and gsArea) in a
    // colour, onto a canvas.
    void DrawTrace(TVrScopeCanvas& canvas, const TVrChannel& channel, TColor color);
    // The area of a gsArea channel, blended into the image below its line.
    void DrawAreaFill(const TVrChannel& channel);

    bool autoUpdate_ = true;
    bool animateGrid_ = true;
    bool showGrid_ = true;
    int maxValue_ = 100;
    int minValue_ = 0;
    TScrolldirection direction_ = sdRightToLeft;
    int gridSize_ = 16;
    int gridLineWidth_ = 1;
    TColor gridColor_ = clGreen;
    int baseOffset_ = 50;
    TColor baseColor_ = clLime;
    int frequency_ = 1;
    int bufferSize_ = 999;
    bool active_ = false;
    TVrNeedDataEvent onNeedData_;

    int gridPhase_ = 0;
    int baseRow_ = 0;
    bool painting_ = false;
    int updateDepth_ = 0;
    bool updatePending_ = false;
    QString scaleText_;
    // The scale text as last drawn (premultiplied alpha), and what it was
    // drawn from; redrawn only when one of those changes.
    QImage scaleTextImage_;
    QString scaleTextDrawn_;
    QRgb scaleTextColor_ = 0;
    QFont scaleTextFont_;
    RowScale rowScale_;
    QImage background_;
    QImage areaMask_; // an area trace's line alone, for DrawAreaFill
    BackgroundKey backgroundKey_;
    std::unique_ptr<TVrTimer> scopeTimer_;
    TVrChannels channels_;
};

// Holds a scope's repaints for its lifetime: one repaint at the end if
// anything asked for one.
class TVrScopeUpdate {
public:
    explicit TVrScopeUpdate(TVrScope& scope) : scope_(scope) { scope_.BeginUpdate(); }
    ~TVrScopeUpdate() { scope_.EndUpdate(); }
    TVrScopeUpdate(const TVrScopeUpdate&) = delete;
    TVrScopeUpdate& operator=(const TVrScopeUpdate&) = delete;

private:
    TVrScope& scope_;
};

} // namespace kz
