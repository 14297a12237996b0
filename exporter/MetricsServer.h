#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "HttpExchange.h"

class QSocketNotifier;

namespace kz::exporter {

// The HTTP side of the exporter, on plain sockets watched by
// QSocketNotifier: answers each connection's one request with
// AnswerRequest, then closes it. Everything runs in the event loop of the
// thread that owns it and never blocks, so that the monitor's ticks go on
// whatever clients do. Bounded: a request head larger than HeadBytes is
// answered 431, a client that has not sent its head (or, once answered,
// read the answer) within TimeoutMs is dropped, and beyond MaxConnections a
// new client is answered 503 at once.
class TMetricsServer : public QObject {
    Q_OBJECT
public:
    struct TLimits {
        int MaxConnections = 64;
        int HeadBytes = 8192;
        int TimeoutMs = 5000;
    };

    TMetricsServer(TRenderMetrics render, TLimits limits, QObject* parent = nullptr);
    ~TMetricsServer() override;

    // Listens on the numeric IPv4 or IPv6 address and the port (0: any free
    // port). False with the reason in error.
    bool Listen(const QString& address, std::uint16_t port, QString& error);
    // Serves a socket already listening (handed over by systemd); takes it.
    bool Adopt(int descriptor, QString& error);

    // Where it listens: the address as text, the port; whether only this
    // machine reaches it (a loopback address).
    QString Address() const;
    std::uint16_t Port() const;
    bool LoopbackOnly() const;
    // Connections open now.
    int Open() const { return open; }

private:
    struct TConnection;
    void Serve(int descriptor);
    void Accept();
    void Read(std::uint64_t id);
    void Answer(std::uint64_t id, std::string response);
    void Flush(std::uint64_t id);
    // Stops watching the connection now; it is freed (and closed) once the
    // event loop is back, out of the notifier that called.
    void Drop(std::uint64_t id);

    TRenderMetrics render;
    TLimits limits;
    int listening = -1;
    QSocketNotifier* acceptor = nullptr;
    std::map<std::uint64_t, std::unique_ptr<TConnection>> connections;
    std::uint64_t nextId = 1;
    int open = 0;
};

// The listening socket systemd handed over (LISTEN_PID is this process and
// LISTEN_FDS at least 1): descriptor 3, or -1 when there is none. Clears the
// variables, so that children do not take the socket as theirs.
int TakeActivatedSocket();

} // namespace kz::exporter
