#pragma once

#include <QApplication>

namespace kz {

// The application object. An exception that escapes an event handler (a
// timer tick, a menu command, a button of a dialog) is caught where Qt hands
// the event over, given to the application's error reporting, and the event
// loop goes on.
class TKorvaneApplication : public QApplication {
    Q_OBJECT
public:
    TKorvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kz
