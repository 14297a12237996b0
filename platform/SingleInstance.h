#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QLocalServer;
class QLocalSocket;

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

    // "$XDG_RUNTIME_DIR/korvane-zivav-<display>". When XDG_RUNTIME_DIR is
    // unset, relative or not a folder this user can write, a folder of the
    // user's own under the temporary folder, "korvane-zivav-<uid>", made
    // 0700 and refused when it is a link, someone else's, or open to others
    // (a plain name would land in /tmp, where any user can take it first);
    // when that name is refused, "korvane-zivav-<uid>-1" to "-9" in turn, so
    // that another user who took the name cannot make two meters run. Empty
    // when no such place exists. notice, when given, receives one line for
    // the user when a fallback was taken or none was found, else is cleared.
    static QString DefaultServerPath(QString* notice = nullptr);

    // Limits on the clients of the first meter: a client is dropped once it
    // has sent its request line, after this long without it, or once it has
    // sent this many bytes without a newline; beyond this many clients at a
    // time the oldest is dropped. So no local user can make the meter run out
    // of memory or of file descriptors (when the meter cannot accept, Qt
    // closes the listening socket for good).
    static constexpr int ClientIdleMs = 2000;
    static constexpr int MaxRequestBytes = 1024;
    static constexpr int MaxClients = 8;
    // How often the first meter checks that it still listens, listening
    // again when the socket was closed under it.
    static constexpr int ListenCheckMs = 5000;

    explicit TSingleInstance(QString serverPath, QObject* parent = nullptr);

    // Asks a meter listening at the path to show itself; if none answers,
    // removes a socket left by a killed meter and listens. The two steps run
    // under a lock file, so that two meters started together do not both
    // become the first.
    Claim ClaimOrNotify();

    QString Path() const { return path; }
    // Whether this meter listens at Path() now.
    bool Listening() const;
    // Listens again when the socket was closed under this meter or its name
    // removed. A timer calls it every ListenCheckMs after a First claim.
    void KeepListening();
    // The clients connected now.
    int ClientCount() const;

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
    void Answer(QLocalSocket* client);

    QString path;
    QLocalServer* server = nullptr;
    QTimer listenCheck;
};

} // namespace kz
