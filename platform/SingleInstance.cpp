#include "SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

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

TSingleInstance::TSingleInstance(QString serverPath, QObject* parent)
    : QObject(parent), path(std::move(serverPath)) {
    listenCheck.setInterval(ListenCheckMs);
    connect(&listenCheck, &QTimer::timeout, this, &TSingleInstance::KeepListening);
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
    listenCheck.start();
    return Claim::First;
}

bool TSingleInstance::Listening() const {
    return server && server->isListening();
}

int TSingleInstance::ClientCount() const {
    return server ? static_cast<int>(
                        server->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size())
                  : 0;
}

bool TSingleInstance::AskToShow() {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(answerTimeoutMs))
        return false;
    socket.write(ShowRequest);
    socket.waitForBytesWritten(answerTimeoutMs);
    // The answer tells that the first meter is alive and got the request; a
    // meter that accepted the connection counts as running either way.
    socket.waitForReadyRead(answerTimeoutMs);
    return true;
}

bool TSingleInstance::Listen() {
    // Nobody answered: whatever is at the path was left by a meter that was
    // killed (or by this one, when its socket was closed under it).
    delete server;
    server = nullptr;
    QLocalServer::removeServer(path);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(MaxClients);
    if (!server->listen(path)) {
        delete server;
        server = nullptr;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &TSingleInstance::Serve);
    return true;
}

void TSingleInstance::KeepListening() {
    // Qt closes (and removes) the listening socket when an accept fails, as
    // it does when the process has no file descriptor left; a cleaner of the
    // temporary folder may remove the socket's name. Either way a later
    // start would no longer find this meter.
    if (!server)
        return; // never claimed, or no place to listen at
    if (!Listening() || !QFileInfo::exists(path))
        Listen();
}

void TSingleInstance::Serve() {
    while (QLocalSocket* client = server->nextPendingConnection()) {
        // The oldest client goes first: a crowd of idle connections cannot
        // keep out the meter that is starting now.
        const QList<QLocalSocket*> clients =
            server->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i + MaxClients < clients.size(); ++i)
            if (clients[i] != client) {
                clients[i]->abort();
                clients[i]->deleteLater();
                clients[i]->setParent(nullptr);
            }
        client->setReadBufferSize(MaxRequestBytes);
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        auto* idle = new QTimer(client);
        idle->setSingleShot(true);
        QPointer<QLocalSocket> guarded(client);
        connect(idle, &QTimer::timeout, this, [guarded] {
            if (guarded) {
                guarded->abort();
                guarded->setParent(nullptr);
                guarded->deleteLater();
            }
        });
        idle->start(ClientIdleMs);
        connect(client, &QLocalSocket::readyRead, this, [this, guarded] {
            if (guarded)
                Answer(guarded);
        });
        if (client->bytesAvailable() > 0)
            Answer(client);
    }
}

void TSingleInstance::Answer(QLocalSocket* client) {
    if (!client->canReadLine()) {
        // A full buffer without a newline is no request of ours.
        if (client->bytesAvailable() >= MaxRequestBytes) {
            client->abort();
            client->setParent(nullptr);
            client->deleteLater();
        }
        return;
    }
    if (client->readLine(MaxRequestBytes) == ShowRequest) {
        emit ShowRequested();
        client->write(ShowAnswer);
        client->flush();
    }
    client->disconnectFromServer();
    // Taken off the count now; deleted once the answer has gone (or at
    // once, when it went already).
    client->setParent(nullptr);
    if (client->state() == QLocalSocket::UnconnectedState)
        client->deleteLater();
}

} // namespace kz
