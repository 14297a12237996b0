#pragma once

class QWindow;

namespace kz::platform {

// Keeps a window off the taskbar and the pager. On X11 this is the window
// manager's _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, which Qt
// does not set even for tool windows. Works on a mapped window (the request
// goes to the window manager) and on one about to be mapped (the state is
// written on the window, where the manager reads it at map time, and Qt merges
// its own states into it). Call it every time before the window is shown: a
// window manager drops the state when a window is withdrawn.
// Returns false (and does nothing) on other platforms or without a native
// window.
bool SetSkipTaskbarAndPager(QWindow* window);

// Whether the window's _NET_WM_STATE currently lists both states; false on
// other platforms. For tests and diagnostics.
bool HasSkipTaskbarAndPager(QWindow* window);

} // namespace kz::platform
