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

} // namespace

QString TSingleInstance::DefaultServerPath() {
    const QString name = QStringLiteral("korvane-zivav-") + DisplayPart();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + QLatin1Char('/') + name;
    const QString folder = QDir::tempPath() + QStringLiteral("/korvane-zivav-%1").arg(::geteuid());
    return PrivateFolder(folder) ? folder + QLatin1Char('/') + name : QString();
}

TSingleInstance::TSingleInstance(QString serverPath, QObject* parent)
    : QObject(parent), path(std::move(serverPath)) {}

TSingleInstance::Claim TSingleInstance::ClaimOrNotify() {
    if (path.isEmpty())
        return Claim::Unavailable;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(answerTimeoutMs); // without it the steps still run, only unguarded
    if (AskToShow())
        return Claim::AlreadyRunning;
    return Listen() ? Claim::First : Claim::Unavailable;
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
    // killed.
    QLocalServer::removeServer(path);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        server = nullptr;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &TSingleInstance::Serve);
    return true;
}

void TSingleInstance::Serve() {
    while (QLocalSocket* client = server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QPointer<QLocalSocket> guarded(client);
        connect(client, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded || !guarded->canReadLine())
                return;
            if (guarded->readLine() == ShowRequest) {
                emit ShowRequested();
                guarded->write(ShowAnswer);
                guarded->flush();
            }
            guarded->disconnectFromServer();
        });
    }
}

} // namespace kz
