#pragma once

#include <vector>

class QWindow;

namespace kz::platform {

// Keeps a window off the taskbar and the pager. On X11 this is the window
// manager's _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, which Qt
// does not set even for tool windows. Works on a managed window, mapped or
// minimised (the request goes to the window manager), and on a withdrawn one
// about to be mapped (the state is written on the window, where the manager
// reads it at map time, and Qt merges its own states into it). Call it every
// time before the window is shown: a window manager drops the state when a
// window is withdrawn.
// Returns false (and does nothing) on other platforms or without a native
// window.
bool SetSkipTaskbarAndPager(QWindow* window);

// Asks the window manager for a frame without minimise, maximise, close or
// window-menu buttons: with a caption, a title bar and a resizable border
// that can be moved and resized; without, no frame at all. On X11 this is the
// functions and decorations fields of _MOTIF_WM_HINTS. Qt writes only the
// functions field for a tool window, and rewrites the property whenever the
// window's flags change, so call this again after each change and before
// each show. Window managers that honour the decorations (xfwm4, KWin,
// Mutter) then draw no buttons; openbox keeps its buttons whatever the hints
// say, so the meter must cope with being minimised anyway.
// Returns false (and does nothing) on other platforms or without a native
// window.
bool SetFrameWithoutButtons(QWindow* window, bool caption);

// The window's _MOTIF_WM_HINTS as five numbers (flags, functions,
// decorations, input mode, status); empty when it has none or off X11. For
// tests and diagnostics.
std::vector<unsigned> MotifWmHints(QWindow* window);

// Whether the window's _NET_WM_STATE currently lists both states; false on
// other platforms. For tests and diagnostics.
bool HasSkipTaskbarAndPager(QWindow* window);

} // namespace kz::platform
