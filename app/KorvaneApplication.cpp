/*
 * Wraps Qt's event dispatch so that an exception thrown by any handler is reported and the event
 * loop keeps running.
 */
#include "KorvaneApplication.h"

#include "ApplicationErrors.h"

namespace kz {

TKorvaneApplication::TKorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKorvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentException();
        // The event whose handler threw is treated as unhandled.
        return false;
    }
}

} // namespace kz
