#include "MetricsServer.h"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kz::exporter {

namespace {

// What a connection has received so far, kept on the socket itself.
constexpr const char* ReceivedProperty = "kzReceived";

// (Re)starts the time the connection has left; when it runs out the
// connection is cut and the socket freed.
void StartDeadline(QTcpSocket* socket, int milliseconds) {
    auto* deadline = socket->findChild<QTimer*>();
    if (!deadline) {
        deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
    deadline->start(milliseconds);
}

} // namespace

TMetricsServer::TMetricsServer(TRenderMetrics render, TLimits limits, QObject* parent)
    : QObject(parent), render(std::move(render)), limits(limits), server(new QTcpServer(this)) {
    // A burst of scrapers (or of anything) waits in the kernel's queue
    // rather than being refused.
    server->setListenBacklogSize(256);
    connect(server, &QTcpServer::newConnection, this, &TMetricsServer::Accept);
}

TMetricsServer::~TMetricsServer() = default;

bool TMetricsServer::Listen(const QHostAddress& address, quint16 port, QString& error) {
    if (server->listen(address, port))
        return true;
    error = server->errorString();
    return false;
}

bool TMetricsServer::Adopt(int descriptor, QString& error) {
    if (server->setSocketDescriptor(descriptor))
        return true;
    error = server->errorString();
    return false;
}

QHostAddress TMetricsServer::Address() const {
    return server->serverAddress();
}

quint16 TMetricsServer::Port() const {
    return server->serverPort();
}

void TMetricsServer::Accept() {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        ++open;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this] { --open; });
        if (open > limits.MaxConnections) {
            Finish(socket,
                   PlainResponse(503, "Service Unavailable", "Too many connections; try again.\n"));
            continue;
        }
        // A client that has not sent its whole head in time is dropped
        // without an answer: it may never read one.
        StartDeadline(socket, limits.TimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        Read(socket);
    }
}

void TMetricsServer::Read(QTcpSocket* socket) {
    QByteArray received = socket->property(ReceivedProperty).toByteArray();
    // No more than one byte past the limit is ever kept.
    received += socket->read(limits.HeadBytes + 1 - received.size());
    const std::string_view view(received.constData(), static_cast<std::size_t>(received.size()));
    const std::size_t end = RequestHeadEnd(view);
    if (end > 0 && end <= static_cast<std::size_t>(limits.HeadBytes)) {
        Finish(socket, AnswerRequest(view.substr(0, end), render));
        return;
    }
    if (received.size() > limits.HeadBytes) {
        Finish(socket, PlainResponse(431, "Request Header Fields Too Large",
                                     "The request head is too large.\n"));
        return;
    }
    socket->setProperty(ReceivedProperty, received);
}

void TMetricsServer::Finish(QTcpSocket* socket, const std::string& response) {
    // Nothing more is read; the deadline now bounds the time the client
    // takes to read the answer.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->setProperty(ReceivedProperty, QVariant());
    socket->write(response.data(), static_cast<qint64>(response.size()));
    socket->disconnectFromHost();
    StartDeadline(socket, limits.TimeoutMs);
}

int TakeActivatedSocket() {
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    const bool ours = pid && fds && std::strtol(pid, nullptr, 10) == ::getpid() &&
                      std::strtol(fds, nullptr, 10) >= 1;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (!ours)
        return -1;
    constexpr int first = 3; // SD_LISTEN_FDS_START
    const int flags = ::fcntl(first, F_GETFD);
    if (flags < 0)
        return -1;
    ::fcntl(first, F_SETFD, flags | FD_CLOEXEC);
    return first;
}

} // namespace kz::exporter
