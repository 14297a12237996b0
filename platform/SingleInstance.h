#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace kz {

// One meter per user and display. The first meter listens on a local
// (AF_UNIX) socket at an absolute path in the user's private runtime folder;
// a later start finds it there, asks it to show its window and bring it to
// the front, and ends without reading or writing the settings. The socket is
// served from the event loop through socket notifiers: a meter needs no
// network library for it.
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
    // of memory or of file descriptors.
    static constexpr int ClientIdleMs = 2000;
    static constexpr int MaxRequestBytes = 1024;
    static constexpr int MaxClients = 8;
    // Connections the kernel queues before the meter takes them.
    static constexpr int ListenBacklog = 50;
    // When the process has no descriptor left for a client, the listening
    // socket stays open and the client waits in the kernel's queue; the
    // meter tries to take it again after this long (trying at once would
    // spin the event loop on a socket that stays readable).
    static constexpr int AcceptRetryMs = 250;
    // How often the first meter checks that it still listens, listening
    // again when the socket was closed under it.
    static constexpr int ListenCheckMs = 5000;

    explicit TSingleInstance(QString serverPath, QObject* parent = nullptr);
    // Stops listening and removes the socket's name, when it is still the
    // socket this meter made.
    ~TSingleInstance() override;
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Asks a meter listening at the path to show itself; if none answers,
    // removes a socket left by a killed meter and listens. The two steps run
    // under a lock file, so that two meters started together do not both
    // become the first.
    Claim ClaimOrNotify();

    QString Path() const { return path; }
    // Whether this meter listens at Path() now.
    bool Listening() const;
    // Listens again when the socket was closed under this meter or its name
    // removed, or when listening again failed before. A timer calls it every
    // ListenCheckMs after a First claim.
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
    class TClient;
    bool AskToShow();
    bool Listen();
    void CloseServer();
    void Serve();
    void Read(TClient* client);
    void Drop(TClient* client);

    QString path;
    // Set by a First claim: from then on the meter keeps listening.
    bool claimed = false;
    int serverFd = -1;
    // The socket file this meter bound, so that it removes only its own.
    std::uint64_t boundDevice = 0;
    std::uint64_t boundInode = 0;
    QSocketNotifier* serverNotifier = nullptr;
    QTimer acceptRetry;
    QTimer listenCheck;
    // The clients connected now, oldest first.
    std::vector<TClient*> clients;
};

} // namespace kz
