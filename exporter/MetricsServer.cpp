/*
 * Serves the metrics over HTTP from a non-blocking listening socket driven by Qt socket notifiers.
 * The socket comes from Listen, which parses and binds an address, or from Adopt, which takes one
 * handed over, for example by TakeActivatedSocket; Serve then watches it. Accept puts each waiting
 * client into the connections map under a new id. Read collects the head, Answer queues the
 * response, Flush sends it and half-closes, and Drop or the per-connection deadline ends the
 * connection. Callbacks carry only the id and look it up again, so a connection already erased is
 * ignored.
 */
#include "MetricsServer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include "UniqueFd.h"

namespace kz::exporter {

namespace {

QString SystemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

struct TMetricsServer::TConnection {
    explicit TConnection(int descriptor) : fd(descriptor) {}
    platform::TUniqueFd fd;
    std::string received;
    std::string response;
    std::size_t sent = 0;
    bool answered = false;
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
    QTimer deadline;
};

TMetricsServer::TMetricsServer(TRenderMetrics render, TLimits limits, QObject* parent)
    : QObject(parent), render(std::move(render)), limits(limits) {}

// Connections go first, so their notifiers and timers are gone before the acceptor and the
// listening descriptor. Erasures queued by Drop use this object as context, so they do not run
// after it is destroyed.
TMetricsServer::~TMetricsServer() {
    connections.clear();
    delete acceptor;
    if (listening >= 0)
        ::close(listening);
}

bool TMetricsServer::Listen(const QString& address, std::uint16_t port, QString& error) {
    const QByteArray text = address.toLatin1();
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        error = QStringLiteral("'%1' is not an IPv4 or IPv6 address").arg(address);
        return false;
    }
    platform::TUniqueFd fd(
        ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) {
        error = SystemError("socket");
        return false;
    }
    // A restarted exporter takes its port back at once, though connections
    // of the previous one still linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        error = SystemError("bind");
        return false;
    }
    // A burst of scrapers (or of anything) waits in the kernel's queue
    // rather than being refused.
    if (::listen(fd.Get(), 256) != 0) {
        error = SystemError("listen");
        return false;
    }
    Serve(fd.Release());
    return true;
}

// An adopted socket is checked with SO_ACCEPTCONN because bind and listen happened elsewhere. It
// is then made non-blocking so that Accept's loop ends on EAGAIN instead of blocking.
bool TMetricsServer::Adopt(int descriptor, QString& error) {
    int listens = 0;
    socklen_t size = sizeof(listens);
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listens, &size) != 0 || !listens) {
        error = QStringLiteral("descriptor %1 is not a listening socket").arg(descriptor);
        return false;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    Serve(descriptor);
    return true;
}

// From here on, the descriptor is closed by the destructor; the acceptor notifier is a child of
// this server.
void TMetricsServer::Serve(int descriptor) {
    listening = descriptor;
    acceptor = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(acceptor, &QSocketNotifier::activated, this, &TMetricsServer::Accept);
}

QString TMetricsServer::Address() const {
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    char text[INET6_ADDRSTRLEN] = {};
    if (listening < 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return {};
    if (storage.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr, text,
                    sizeof(text));
    else
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr, text,
                    sizeof(text));
    return QString::fromLatin1(text);
}

// Reads the bound port back, which differs from the one asked for when that was 0.
std::uint16_t TMetricsServer::Port() const {
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    if (listening < 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return 0;
    // The port sits at the same place in both families.
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

bool TMetricsServer::LoopbackOnly() const {
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    if (listening < 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return false;
    if (storage.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<sockaddr_in*>(&storage)->sin_addr.s_addr) >> 24) == 127;
    const in6_addr& address = reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&address))
        return address.s6_addr[12] == 127;
    return IN6_IS_ADDR_LOOPBACK(&address);
}

// Loops until accept4 fails, because one read notification can stand for several waiting clients.
void TMetricsServer::Accept() {
    for (;;) {
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the waiting client would wake this
                // notifier again at once; look again a little later.
                acceptor->setEnabled(false);
                QTimer::singleShot(100, this, [this] { acceptor->setEnabled(true); });
            }
            return; // EAGAIN: no one else waits; anything else: that client gave up
        }
        // Ids are never reused, so a late callback for a dropped connection finds nothing instead
        // of another client.
        const std::uint64_t id = nextId++;
        auto& connection = connections[id];
        connection = std::make_unique<TConnection>(fd);
        ++open;
        connection->deadline.setSingleShot(true);
        connect(&connection->deadline, &QTimer::timeout, this, [this, id] { Drop(id); });
        // This deadline covers the time to send the head; Answer starts it again for the response.
        connection->deadline.start(limits.TimeoutMs);
        connection->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(connection->reader.get(), &QSocketNotifier::activated, this,
                [this, id] { Read(id); });
        connection->writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        connection->writer->setEnabled(false);
        connect(connection->writer.get(), &QSocketNotifier::activated, this,
                [this, id] { Flush(id); });
        // Above MaxConnections the new client still gets an entry and counts in open, but it is
        // answered 503 at once. It then closes like any answered connection.
        if (open > limits.MaxConnections)
            Answer(id,
                   PlainResponse(503, "Service Unavailable", "Too many connections; try again.\n"));
    }
}

void TMetricsServer::Read(std::uint64_t id) {
    const auto found = connections.find(id);
    if (found == connections.end())
        return;
    TConnection& connection = *found->second;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(connection.fd.Get(), buffer, sizeof(buffer), 0);
        if (n == 0) {
            // The client is done: before an answer it gave up, after one it
            // has read it.
            Drop(id);
            return;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                Drop(id);
            return;
        }
        // After the answer, incoming bytes are read and discarded until the client closes, which
        // ends in Drop above.
        if (connection.answered)
            continue; // what follows the head is not read, only drained
        // No more than one byte past the limit is ever kept.
        const std::size_t room =
            static_cast<std::size_t>(limits.HeadBytes) + 1 - connection.received.size();
        connection.received.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        const std::size_t end = RequestHeadEnd(connection.received);
        // A head is answered only if its end lies within the limit; an end found past it counts as
        // too large.
        if (end > 0 && end <= static_cast<std::size_t>(limits.HeadBytes)) {
            Answer(id, AnswerRequest(std::string_view(connection.received).substr(0, end), render));
            // Flush may call Drop on a send error, and Drop disables the reader. The entry itself
            // is erased only by the queued call, so the reference is still valid for this check.
            if (!connection.reader->isEnabled())
                return; // dropped while answering
        } else if (connection.received.size() > static_cast<std::size_t>(limits.HeadBytes)) {
            Answer(id, PlainResponse(431, "Request Header Fields Too Large",
                                     "The request head is too large.\n"));
            if (!connection.reader->isEnabled())
                return; // dropped while answering
        }
    }
}

// at throws for an unknown id; each caller passes an id it has just created or found.
void TMetricsServer::Answer(std::uint64_t id, std::string response) {
    TConnection& connection = *connections.at(id);
    connection.answered = true;
    // Assigning an empty string frees the head's buffer, which is no longer needed.
    connection.received = std::string();
    connection.response = std::move(response);
    // The client now has the same time again to read the answer.
    connection.deadline.start(limits.TimeoutMs);
    Flush(id);
}

// Called by Answer and again by the write notifier whenever the socket can take more. MSG_NOSIGNAL
// turns a closed peer into an EPIPE error, which leads to Drop, instead of a SIGPIPE signal.
void TMetricsServer::Flush(std::uint64_t id) {
    const auto found = connections.find(id);
    if (found == connections.end())
        return;
    TConnection& connection = *found->second;
    while (connection.sent < connection.response.size()) {
        const ssize_t n = ::send(connection.fd.Get(), connection.response.data() + connection.sent,
                                 connection.response.size() - connection.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The socket buffer is full: the write notifier calls Flush again once there is room.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                connection.writer->setEnabled(true);
                return;
            }
            Drop(id);
            return;
        }
        connection.sent += static_cast<std::size_t>(n);
    }
    connection.writer->setEnabled(false);
    connection.response = std::string();
    // All sent: the end of the answer. The connection is closed once the
    // client has read it and closed its side (or at the deadline), so that
    // no unread bytes of its request turn the close into a reset that could
    // cost it the answer.
    ::shutdown(connection.fd.Get(), SHUT_WR);
}

// Notifiers and the timer stop now, but the entry is erased on a later event-loop turn, since Drop
// can run inside a callback of that same connection. The disabled reader marks the connection as
// dropped, so a second Drop does not decrement open twice.
void TMetricsServer::Drop(std::uint64_t id) {
    const auto found = connections.find(id);
    if (found == connections.end() || !found->second->reader->isEnabled())
        return;
    found->second->reader->setEnabled(false);
    found->second->writer->setEnabled(false);
    found->second->deadline.stop();
    --open;
    QTimer::singleShot(0, this, [this, id] { connections.erase(id); });
}

// Returns descriptor 3 when LISTEN_PID names this process and LISTEN_FDS is at least 1, as in
// systemd socket activation; only the first passed socket is used. The variables are removed
// either way, so child processes do not take them as their own. FD_CLOEXEC keeps the socket out of
// children, and -1 means nothing usable was passed.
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
