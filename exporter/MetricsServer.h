#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include "HttpExchange.h"

class QTcpServer;
class QTcpSocket;

namespace kz::exporter {

// The HTTP side of the exporter: answers each connection's one request with
// AnswerRequest, then closes it. Everything runs in the event loop of the
// thread that owns it and never blocks, so that the monitor's ticks go on
// whatever clients do. Bounded: a request head larger than HeadBytes is
// answered 431, a client that has not sent its head within TimeoutMs is
// dropped, and beyond MaxConnections a new client is answered 503 at once.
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

    // Listens on the address and port (0: any free port). False with the
    // reason in error.
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    // Serves a socket already listening (handed over by systemd).
    bool Adopt(int descriptor, QString& error);

    QHostAddress Address() const;
    quint16 Port() const;
    // Connections open now (for tests).
    int Open() const { return open; }

private:
    void Accept();
    void Read(QTcpSocket* socket);
    void Finish(QTcpSocket* socket, const std::string& response);

    TRenderMetrics render;
    TLimits limits;
    QTcpServer* server;
    int open = 0;
};

// The listening socket systemd handed over (LISTEN_PID is this process and
// LISTEN_FDS at least 1): descriptor 3, or -1 when there is none. Clears the
// variables, so that children do not take the socket as theirs.
int TakeActivatedSocket();

} // namespace kz::exporter
