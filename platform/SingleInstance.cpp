#include "SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>

#include "UniqueFd.h"

namespace kz {

namespace {

constexpr int answerTimeoutMs = 3000;
// Folders tried after "korvane-zivav-<uid>" when that one is refused.
constexpr int fallbackFolders = 9;

// The display this meter shows on, as a file-name part: ":0.0" and ":0"
// name the same display, "/" cannot be in a name.
QString DisplayPart() {
    QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
        const qsizetype dot = display.indexOf(QLatin1Char('.'), colon);
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
    } else {
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    }
    if (display.isEmpty())
        display = QStringLiteral("none");
    display.replace(QLatin1Char('/'), QLatin1Char('_'));
    return display;
}

// A folder that only this user can reach: made 0700 when missing, refused
// when it is a link, not a folder, someone else's, or open to others.
bool PrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A folder in which this user can make a socket. The owner's write bit is
// checked as well as access(2), which lets root write anything: a folder its
// owner made read-only is not written.
bool WritableFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_uid != ::geteuid() || (st.st_mode & S_IWUSR)) &&
           ::access(native.constData(), W_OK | X_OK) == 0;
}

// The socket address of path; false when the name is too long for one.
bool SocketAddress(const QByteArray& native, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return true;
}

} // namespace

QString TSingleInstance::DefaultServerPath(QString* notice) {
    if (notice)
        notice->clear();
    const QString name = QStringLiteral("korvane-zivav-") + DisplayPart();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && WritableFolder(runtime))
        return runtime + QLatin1Char('/') + name;
    // The same order in every meter, so that all of this user's meters on
    // the display agree on the first folder that is theirs.
    const QString base = QDir::tempPath() + QStringLiteral("/korvane-zivav-%1").arg(::geteuid());
    QString chosen;
    for (int n = 0; n <= fallbackFolders && chosen.isEmpty(); ++n) {
        const QString folder = n == 0 ? base : base + QStringLiteral("-%1").arg(n);
        if (PrivateFolder(folder))
            chosen = folder + QLatin1Char('/') + name;
    }
    if (notice) {
        const QString why =
            runtime.isEmpty()
                ? QString()
                : QStringLiteral("XDG_RUNTIME_DIR (%1) is not a writable folder; ").arg(runtime);
        if (!chosen.isEmpty() &&
            (!runtime.isEmpty() || !chosen.startsWith(base + QLatin1Char('/'))))
            *notice = why + QStringLiteral("the single-instance socket is %1").arg(chosen);
        else if (chosen.isEmpty())
            *notice =
                why + QStringLiteral("no private folder for the single-instance socket under %1 "
                                     "(each is someone else's, a link, or open to others); "
                                     "a second meter on this display is not noticed")
                          .arg(QDir::tempPath());
    }
    return chosen;
}

// A connection of a later start, until it has sent its request line or is
// dropped.
class TSingleInstance::TClient : public QObject {
public:
    explicit TClient(int fd) : fd(fd), notifier(fd, QSocketNotifier::Read, this) {
        idle.setSingleShot(true);
    }
    ~TClient() override { Close(); }
    void Close() {
        notifier.setEnabled(false);
        idle.stop();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd;
    QSocketNotifier notifier;
    QTimer idle;
    // What it sent so far, never more than MaxRequestBytes.
    QByteArray received;
};

TSingleInstance::TSingleInstance(QString serverPath, QObject* parent)
    : QObject(parent), path(std::move(serverPath)) {
    listenCheck.setInterval(ListenCheckMs);
    connect(&listenCheck, &QTimer::timeout, this, &TSingleInstance::KeepListening);
    acceptRetry.setSingleShot(true);
    acceptRetry.setInterval(AcceptRetryMs);
    connect(&acceptRetry, &QTimer::timeout, this, [this] {
        if (serverNotifier)
            serverNotifier->setEnabled(true);
    });
}

TSingleInstance::~TSingleInstance() {
    while (!clients.empty())
        Drop(clients.front());
    // Removed as a closing QLocalServer would, but only when the name is
    // still this meter's socket: never another meter's.
    struct stat st {};
    if (serverFd >= 0 && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
        st.st_dev == boundDevice && st.st_ino == boundInode)
        ::unlink(QFile::encodeName(path).constData());
    CloseServer();
}

TSingleInstance::Claim TSingleInstance::ClaimOrNotify() {
    if (path.isEmpty())
        return Claim::Unavailable;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(answerTimeoutMs); // without it the steps still run, only unguarded
    if (AskToShow())
        return Claim::AlreadyRunning;
    if (!Listen())
        return Claim::Unavailable;
    claimed = true;
    listenCheck.start();
    return Claim::First;
}

bool TSingleInstance::Listening() const {
    return serverFd >= 0;
}

int TSingleInstance::ClientCount() const {
    return static_cast<int>(clients.size());
}

bool TSingleInstance::AskToShow() {
    sockaddr_un address;
    if (!SocketAddress(QFile::encodeName(path), address))
        return false;
    const platform::TUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return false;
    // Every step below waits at most this long: a connect whose queue is
    // full, the request, the answer.
    const timeval timeout{answerTimeoutMs / 1000, (answerTimeoutMs % 1000) * 1000};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int connected;
    do
        connected =
            ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    // Refused (a socket left by a killed meter), missing, or no room in the
    // queue within the time: nobody answers.
    if (connected != 0)
        return false;
    ::send(socket.Get(), ShowRequest, sizeof ShowRequest - 1, MSG_NOSIGNAL);
    // The answer tells that the first meter is alive and got the request; a
    // meter that accepted the connection counts as running either way.
    char answer[sizeof ShowAnswer];
    ::recv(socket.Get(), answer, sizeof answer, 0);
    return true;
}

void TSingleInstance::CloseServer() {
    acceptRetry.stop();
    delete serverNotifier;
    serverNotifier = nullptr;
    if (serverFd >= 0)
        ::close(serverFd);
    serverFd = -1;
}

bool TSingleInstance::Listen() {
    // Nobody answered: whatever is at the path was left by a meter that was
    // killed (or by this one, when its socket was closed under it).
    CloseServer();
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address;
    if (!SocketAddress(native, address))
        return false;
    ::unlink(native.constData());
    platform::TUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return false;
    // Linux makes the socket's file with the mode of the unbound socket
    // (less the umask): the name is never open to other users, not even
    // for a moment. The folder is private as well.
    ::fchmod(socket.Get(), S_IRUSR | S_IWUSR);
    struct stat st {};
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::lstat(native.constData(), &st) != 0 || ::listen(socket.Get(), ListenBacklog) != 0)
        return false;
    boundDevice = st.st_dev;
    boundInode = st.st_ino;
    serverFd = socket.Release();
    serverNotifier = new QSocketNotifier(serverFd, QSocketNotifier::Read, this);
    connect(serverNotifier, &QSocketNotifier::activated, this, &TSingleInstance::Serve);
    return true;
}

void TSingleInstance::KeepListening() {
    // The listening socket may be gone (closed after an error the meter
    // cannot mend), or its name removed by a cleaner of the temporary
    // folder. Either way a later start would no longer find this meter.
    if (!claimed)
        return; // never claimed, or no place to listen at
    struct stat st {};
    if (!Listening() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        Listen();
}

void TSingleInstance::Serve() {
    // At most MaxClients a turn, so that a client taken in this turn is not
    // dropped in it before its request was read; the notifier calls again
    // while more wait.
    for (int taken = 0; taken < MaxClients && serverFd >= 0; ++taken) {
        const int fd = ::accept4(serverFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            switch (errno) {
            case EINTR:
            case ECONNABORTED:
                continue;
            case EAGAIN:
#if EAGAIN != EWOULDBLOCK
            case EWOULDBLOCK:
#endif
                return;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // No descriptor (or memory) for it now: the client waits
                // in the queue and the socket stays. Tried again later.
                serverNotifier->setEnabled(false);
                acceptRetry.start();
                return;
            default:
                // The socket itself failed: the check listens again.
                CloseServer();
                return;
            }
        }
        // The oldest client goes first: a crowd of idle connections cannot
        // keep out the meter that is starting now.
        while (clients.size() >= static_cast<std::size_t>(MaxClients))
            Drop(clients.front());
        auto* client = new TClient(fd);
        client->setParent(this);
        clients.push_back(client);
        connect(&client->notifier, &QSocketNotifier::activated, this,
                [this, client] { Read(client); });
        connect(&client->idle, &QTimer::timeout, this, [this, client] { Drop(client); });
        client->idle.start(ClientIdleMs);
        Read(client); // the request may be there already
    }
}

void TSingleInstance::Read(TClient* client) {
    if (client->fd < 0)
        return;
    char buffer[MaxRequestBytes];
    const auto room = static_cast<std::size_t>(MaxRequestBytes - client->received.size());
    const ssize_t n = ::recv(client->fd, buffer, room, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) { // gone, or failed
        Drop(client);
        return;
    }
    client->received.append(buffer, n);
    const qsizetype newline = client->received.indexOf('\n');
    if (newline < 0) {
        // A full buffer without a newline is no request of ours.
        if (client->received.size() >= MaxRequestBytes)
            Drop(client);
        return;
    }
    if (client->received.left(newline + 1) == ShowRequest) {
        emit ShowRequested();
        // Six bytes into a new connection's empty buffer: they fit, and the
        // closing below lets them reach the client before the end of file.
        ::send(client->fd, ShowAnswer, sizeof ShowAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    Drop(client);
}

void TSingleInstance::Drop(TClient* client) {
    const auto found = std::find(clients.begin(), clients.end(), client);
    if (found == clients.end())
        return;
    clients.erase(found);
    client->Close();
    // Not deleted here: this may run inside the client's own notifier.
    client->deleteLater();
}

} // namespace kz
