#pragma once

#include <QObject>

class QSocketNotifier;

namespace kz {

// Turns SIGTERM, SIGHUP and SIGINT (logging out, a closed terminal, Ctrl+C)
// into a Qt signal on the user-interface thread, so that they end the
// program the same orderly way as Exit. The handler only writes the signal's
// number into a socket pair (the self-pipe way: nothing else is safe inside
// a handler); a QSocketNotifier reads it in the event loop. A signal that
// arrives before the loop runs waits in the socket until it does.
//
// A signal that was ignored when the object was made (nohup, a background
// job of a script) stays ignored. One object at a time; the destructor puts
// back what each signal did before.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    // False when the socket pair or a handler could not be set up; the
    // signals then keep their default action.
    bool Installed() const { return installed; }

signals:
    void Received(int signalNumber);

private:
    void ReadPending();

    QSocketNotifier* notifier = nullptr;
    bool installed = false;
};

} // namespace kz
