#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kz {

// One meter per user and display. The first meter listens on a local socket
// at an absolute path in the user's private runtime folder; a later start
// finds it there, asks it to show its window and bring it to the front, and
// ends without reading or writing the settings.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,          // nobody answered: this meter now listens
        AlreadyRunning, // another meter answered and was asked to show itself
        Unavailable,    // no safe place for the socket, or it cannot listen
    };

    // "$XDG_RUNTIME_DIR/korvane-zivav-<display>". Without XDG_RUNTIME_DIR,
    // a folder of the user's own under the temporary folder, made 0700 and
    // refused when it is a link, someone else's, or open to others (a plain
    // name would land in /tmp, where any user can take it first). Empty when
    // no such place exists.
    static QString DefaultServerPath();

    explicit TSingleInstance(QString serverPath, QObject* parent = nullptr);

    // Asks a meter listening at the path to show itself; if none answers,
    // removes a socket left by a killed meter and listens. The two steps run
    // under a lock file, so that two meters started together do not both
    // become the first.
    Claim ClaimOrNotify();

    QString Path() const { return path; }

    // Message a later start sends, and the first one's answer.
    static constexpr char ShowRequest[] = "show\n";
    static constexpr char ShowAnswer[] = "shown\n";

signals:
    // A later start asked this meter to show its window.
    void ShowRequested();

private:
    bool AskToShow();
    bool Listen();
    void Serve();

    QString path;
    QLocalServer* server = nullptr;
};

} // namespace kz
