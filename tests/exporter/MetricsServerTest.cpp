// The server over real loopback sockets: the answer to each kind of request,
// a head that comes byte by byte, a head too large, a client that never
// finishes its head, 200 clients at once, and that the event loop (where
// the monitor ticks) never waits on a client. Clients are plain blocking
// sockets in a thread of their own while this thread runs the event loop.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "MetricsServer.h"

namespace kz::exporter {
namespace {

using namespace std::chrono_literals;

constexpr const char* Body = "# HELP m M.\n# TYPE m gauge\nm 1\n";

int Connect(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A generous guard against a server that never answers: the test fails
    // rather than hangs.
    timeval guard{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return; // the server may close early (431): what it sent is read next
        sent += static_cast<std::size_t>(n);
    }
}

// Everything until the server closes; "TIMEOUT" appended when it did not.
std::string ReadToEnd(int fd) {
    std::string received;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            received += "TIMEOUT";
        return received; // 0: closed; ECONNRESET: cut
    }
}

std::string StatusLine(const std::string& response) {
    return response.substr(0, response.find("\r\n"));
}

class MetricsServerTest : public ::testing::Test {
protected:
    void Start(TMetricsServer::TLimits limits = {}) {
        server = std::make_unique<TMetricsServer>(
            [this](TExpositionFormat) {
                ++renders;
                return std::string(Body);
            },
            limits);
        QString error;
        ASSERT_TRUE(server->Listen(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
        port = server->Port();
        ASSERT_NE(port, 0);
    }
    // Runs clients in a thread while the event loop serves them; counts the
    // ticks of a 10 ms timer meanwhile, as the monitor's would tick.
    void RunClients(const std::function<void()>& clients) {
        std::atomic<bool> done = false;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start(10);
        std::thread thread([&] {
            clients();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        thread.join();
        // Let the server see the last closes.
        for (int i = 0; i < 200 && server->Open() > 0; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::string Exchange(const std::string& request) {
        std::string response;
        RunClients([&] {
            const int fd = Connect(port);
            SendAll(fd, request);
            response = ReadToEnd(fd);
            ::close(fd);
        });
        return response;
    }

    std::unique_ptr<TMetricsServer> server;
    quint16 port = 0;
    int renders = 0;
    int ticks = 0;
};

TEST_F(MetricsServerTest, AnswersEachRequestAndClosesTheConnection) {
    Start();
    const std::pair<std::string, std::string> cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK"},
        {"HEAD /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"PUT /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /metrics HTTP/9.9\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {std::string("\0\0\0\n\n", 5), "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& [request, status] : cases) {
        const std::string response = Exchange(request);
        EXPECT_EQ(StatusLine(response), status) << request;
        EXPECT_EQ(response.find("TIMEOUT"), std::string::npos) << request;
    }
    const std::string get = Exchange("GET /metrics HTTP/1.1\r\n\r\n");
    EXPECT_EQ(get.substr(get.find("\r\n\r\n") + 4), Body);
    const std::string head = Exchange("HEAD /metrics HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.size(), head.find("\r\n\r\n") + 4) << "HEAD sends no body";
    EXPECT_EQ(server->Open(), 0);
}

TEST_F(MetricsServerTest, HeadThatComesByteByByteIsAnswered) {
    Start();
    std::string response;
    RunClients([&] {
        const int fd = Connect(port);
        for (const char c : std::string("GET /metrics HTTP/1.1\r\nAccept: */*\r\n\r\n")) {
            SendAll(fd, std::string(1, c));
            std::this_thread::sleep_for(1ms);
        }
        response = ReadToEnd(fd);
        ::close(fd);
    });
    EXPECT_EQ(StatusLine(response), "HTTP/1.1 200 OK");
    EXPECT_EQ(renders, 1);
}

TEST_F(MetricsServerTest, HugeHeadIsRefusedWithoutBeingKept) {
    Start();
    // One header line of a megabyte, and a head of many small lines.
    for (const std::string& request :
         {"GET /metrics HTTP/1.1\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n",
          "GET /metrics HTTP/1.1\r\n" + std::string(20000, '\0') + "\r\n\r\n", [] {
              std::string many = "GET /metrics HTTP/1.1\r\n";
              for (int i = 0; i < 2000; ++i)
                  many += "X-H" + std::to_string(i) + ": v\r\n";
              return many + "\r\n";
          }()}) {
        const std::string response = Exchange(request);
        EXPECT_EQ(StatusLine(response), "HTTP/1.1 431 Request Header Fields Too Large");
    }
    EXPECT_EQ(renders, 0);
    // A head just within the limit is still answered.
    const std::string fits =
        "GET /metrics HTTP/1.1\r\nX-Fits: " + std::string(8192 - 23 - 8 - 4, 'b') + "\r\n\r\n";
    ASSERT_EQ(fits.size(), 8192U);
    EXPECT_EQ(StatusLine(Exchange(fits)), "HTTP/1.1 200 OK");
    EXPECT_EQ(server->Open(), 0);
}

TEST_F(MetricsServerTest, ClientThatNeverFinishesIsDroppedAndOthersAreServedMeanwhile) {
    TMetricsServer::TLimits limits;
    limits.TimeoutMs = 400;
    Start(limits);
    std::string slow, silent, meanwhile;
    RunClients([&] {
        const int slowFd = Connect(port);
        SendAll(slowFd, "GET /metrics HTTP/1.1\r\nHost: a\r\n"); // never the empty line
        const int silentFd = Connect(port);                      // says nothing at all
        // While both hang, another client is answered at once.
        const int fd = Connect(port);
        SendAll(fd, "GET /metrics HTTP/1.1\r\n\r\n");
        meanwhile = ReadToEnd(fd);
        ::close(fd);
        slow = ReadToEnd(slowFd);
        silent = ReadToEnd(silentFd);
        ::close(slowFd);
        ::close(silentFd);
    });
    EXPECT_EQ(StatusLine(meanwhile), "HTTP/1.1 200 OK");
    // Dropped without an answer, well before the 30 s guard.
    EXPECT_EQ(slow, "");
    EXPECT_EQ(silent, "");
    EXPECT_EQ(server->Open(), 0);
    // The event loop kept running while they hung (0.4 s of 10 ms ticks).
    EXPECT_GE(ticks, 10);
}

TEST_F(MetricsServerTest, ClientThatNeverReadsTheAnswerIsDropped) {
    TMetricsServer::TLimits limits;
    limits.TimeoutMs = 400;
    Start(limits);
    // An answer far larger than the sockets' buffers, so that the server
    // has to wait for the client to read.
    const std::string big(16 << 20, 'x');
    server = std::make_unique<TMetricsServer>([&big](TExpositionFormat) { return big; }, limits);
    QString error;
    ASSERT_TRUE(server->Listen(QStringLiteral("127.0.0.1"), 0, error));
    port = server->Port();
    std::size_t received = 0;
    RunClients([&] {
        const int fd = Connect(port);
        SendAll(fd, "GET /metrics HTTP/1.1\r\n\r\n");
        // Reads nothing for a while, then finds the connection cut short.
        std::this_thread::sleep_for(1500ms);
        received = ReadToEnd(fd).size();
        ::close(fd);
    });
    EXPECT_GT(received, 0U);
    EXPECT_LT(received, big.size()) << "the whole answer went out to a client that did not read";
    EXPECT_EQ(server->Open(), 0);
    EXPECT_GE(ticks, 10) << "the event loop waited on the client";
}

TEST_F(MetricsServerTest, TwoHundredClientsAtOnceAreAllAnsweredWithinTheBound) {
    TMetricsServer::TLimits limits;
    limits.MaxConnections = 64;
    Start(limits);
    constexpr int Clients = 200;
    std::vector<std::string> responses(Clients);
    RunClients([&] {
        // All connect and send first, then all read: the server has them all
        // open at once.
        std::vector<int> fds;
        for (int i = 0; i < Clients; ++i)
            fds.push_back(Connect(port));
        for (const int fd : fds)
            if (fd >= 0)
                SendAll(fd, "GET /metrics HTTP/1.1\r\n\r\n");
        for (int i = 0; i < Clients; ++i) {
            if (fds[i] < 0)
                continue;
            responses[i] = ReadToEnd(fds[i]);
            ::close(fds[i]);
        }
    });
    int ok = 0, busy = 0;
    for (const std::string& response : responses) {
        const std::string status = StatusLine(response);
        if (status == "HTTP/1.1 200 OK" && response.substr(response.find("\r\n\r\n") + 4) == Body)
            ++ok;
        else if (status == "HTTP/1.1 503 Service Unavailable")
            ++busy;
        else
            ADD_FAILURE() << "unexpected answer: " << response.substr(0, 200);
    }
    EXPECT_EQ(ok + busy, Clients);
    EXPECT_GE(ok, 64);
    EXPECT_EQ(server->Open(), 0);
    // Afterwards one more is answered as ever.
    EXPECT_EQ(StatusLine(Exchange("GET /metrics HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
}

TEST_F(MetricsServerTest, ConnectionsBeyondTheBoundAreTurnedAwayNotKept) {
    TMetricsServer::TLimits limits;
    limits.MaxConnections = 8;
    limits.TimeoutMs = 2000;
    Start(limits);
    std::vector<std::string> extra;
    RunClients([&] {
        // Eight that hold their connections open without a request...
        std::vector<int> holders;
        for (int i = 0; i < 8; ++i)
            holders.push_back(Connect(port));
        std::this_thread::sleep_for(200ms);
        // ...and five more, each answered 503 at once rather than kept.
        for (int i = 0; i < 5; ++i) {
            const int fd = Connect(port);
            SendAll(fd, "GET /metrics HTTP/1.1\r\n\r\n");
            extra.push_back(ReadToEnd(fd));
            ::close(fd);
        }
        for (const int fd : holders)
            ::close(fd);
    });
    ASSERT_EQ(extra.size(), 5U);
    for (const std::string& response : extra)
        EXPECT_EQ(StatusLine(response), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(server->Open(), 0);
}

} // namespace
} // namespace kz::exporter
