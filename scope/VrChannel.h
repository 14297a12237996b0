#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Colors.h"
#include "VrSampleHistory.h"
#include "VrScopeTypes.h"
#include "VrSlidingMaximum.h"

namespace kz {

class TVrChannels;

// One trace of a scope: its pen and its sample history. A change of Color,
// Width, Style or Visible notifies the owning collection, which asks the
// scope for a repaint; setting the current value does nothing.
class TVrChannel {
public:
    explicit TVrChannel(TVrChannels* collection);
    TVrChannel(const TVrChannel&) = delete;
    TVrChannel& operator=(const TVrChannel&) = delete;

    TColor Color() const { return color_; }
    void SetColor(TColor value);
    // Pen width in pixels; 0 draws the thinnest line.
    int Width() const { return width_; }
    void SetWidth(int value);
    TGraphStyle Style() const { return style_; }
    void SetStyle(TGraphStyle value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    // The history as text: 10-character decimal records, newest first.
    std::string Samples() const { return history_.Text(); }
    const TVrSampleHistory& History() const { return history_; }

    // Prepends a sample, keeping at most `bufferSize` of them.
    void PushSample(int value, int bufferSize) {
        history_.Push(value, bufferSize);
        maximum_.Pushed(value, history_.Count());
    }
    // The largest of the newest `window` samples (none while the history is
    // empty); O(1) while the window keeps its size.
    std::optional<int> NewestMaximum(std::size_t window) const {
        return maximum_.Maximum(history_, window);
    }

private:
    void Changed();

    TVrChannels* const collection_;
    TColor color_ = clYellow;
    int width_ = 1;
    TGraphStyle style_ = gsLine;
    TVrSampleHistory history_;
    mutable TVrSlidingMaximum maximum_; // follows history_ push by push
    bool visible_ = true;
};

} // namespace kz
