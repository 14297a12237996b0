#pragma once

#include <Qt>

class QWidget;

namespace kz {

// The meter window's frame and stacking: always a tool window without caption
// buttons; with the caption a small title bar and a resizable frame, without
// it no frame at all; keep-above when onTop.
Qt::WindowFlags MeterWindowFlags(bool showCaption, bool onTop);

// Gives window those flags. Where the native window exists the flags change
// in place on it, so a visible window stays visible (and keeps its X window,
// which a keep-above change through QWidget would re-create) and a hidden one
// stays hidden; before that the widget simply takes the flags for its first
// showing. Nothing happens when the flags are already those.
void ApplyMeterWindowFlags(QWidget* window, bool showCaption, bool onTop);

// Tells the window manager again that the meter's frame has no buttons (see
// platform::SetFrameWithoutButtons), for the caption its flags say. Run
// before every showing; ApplyMeterWindowFlags runs it after a change.
void ApplyFrameWithoutButtons(QWidget* window);

} // namespace kz
