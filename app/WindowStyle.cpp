#include "WindowStyle.h"

#include <QWidget>
#include <QWindow>

#include "X11WindowState.h"

namespace kz {

Qt::WindowFlags MeterWindowFlags(bool showCaption, bool onTop) {
    Qt::WindowFlags flags = Qt::Tool;
    // CustomizeWindowHint with the title hint alone: a title bar and no
    // system menu, minimise, maximise or close button.
    flags |= showCaption ? Qt::CustomizeWindowHint | Qt::WindowTitleHint : Qt::FramelessWindowHint;
    if (onTop)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

void ApplyMeterWindowFlags(QWidget* window, bool showCaption, bool onTop) {
    const Qt::WindowFlags flags = MeterWindowFlags(showCaption, onTop);
    if (window->windowFlags() == flags)
        return;
    QWindow* handle = window->windowHandle();
    if (!handle) {
        window->setWindowFlags(flags);
        return;
    }
    window->overrideWindowFlags(flags);
    handle->setFlags(flags);
    // Qt has just rewritten _MOTIF_WM_HINTS with the functions alone.
    ApplyFrameWithoutButtons(window);
    if (window->isVisible())
        platform::SetSkipTaskbarAndPager(handle);
}

void ApplyFrameWithoutButtons(QWidget* window) {
    if (QWindow* handle = window->windowHandle())
        platform::SetFrameWithoutButtons(handle,
                                         !window->windowFlags().testFlag(Qt::FramelessWindowHint));
}

} // namespace kz
