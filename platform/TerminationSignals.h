#pragma once

#include <initializer_list>
#include <vector>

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
// job of a script) stays ignored, unless the owner takes ignored ones too.
// One object at a time; the destructor puts back what each signal did before.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // What to do with a signal that its starter ignored.
    enum class TIgnored { Kept, Taken };

    // SIGTERM, SIGHUP and SIGINT, the ignored ones kept ignored.
    explicit TTerminationSignals(QObject* parent = nullptr);
    // The signals given. A terminal tool that promises to end on Ctrl-C
    // takes SIGINT even when it runs as a script's background job.
    TTerminationSignals(std::initializer_list<int> signalNumbers, TIgnored ignored,
                        QObject* parent = nullptr);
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
    std::vector<int> handled;
};

} // namespace kz
