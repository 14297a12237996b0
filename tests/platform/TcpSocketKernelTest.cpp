// The socket diagnostics of the real kernel in a private network namespace:
// IPv4 and IPv6 connections over loopback move known numbers of bytes, and
// a dump (in either request form) must find each end with its counts,
// owner, inode and cookie; closing them must bring their final counts with
// the same cookies. Needs root.

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NetNamespace.h"
#include "TcpSocketTable.h"

namespace kz::platform {
namespace {

using netlink::TcpSocketRecord;

// One connection over loopback: the connecting end sent `bytes`, the
// accepting end read them all.
struct Connection {
    // Both descriptors stay open for the caller to close. clientPort is in host order, read back
    // from the connecting socket, so it can be compared with the dumped record's local port.
    int client = -1;
    int server = -1;
    std::uint16_t clientPort = 0;
};

// Binds a loopback listener to port 0 so the kernel picks a free port, then connects to it and
// accepts. It writes `bytes` in one call and reads all of them on the accepting end, so both ends
// hold settled data counts before any dump.
Connection Connect(int family, std::size_t bytes) {
    Connection made;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(address);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(in);
    } else {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        length = sizeof(in6);
    }
    const int listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0)
        << std::strerror(errno);
    EXPECT_EQ(::listen(listener, 1), 0);
    // Rewrites `address` with the port the kernel chose, so the connect below reaches this
    // listener.
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    made.client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(made.client, reinterpret_cast<sockaddr*>(&address), length), 0)
        << std::strerror(errno);
    // The connection was queued by connect, so accept returns at once. The listener is then
    // closed: only the two connected ends stay in the socket table.
    made.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    sockaddr_storage own{};
    socklen_t ownLength = sizeof(own);
    ::getsockname(made.client, reinterpret_cast<sockaddr*>(&own), &ownLength);
    // The kernel-chosen source port of the connecting end, which the record of that end must
    // report as its local port.
    made.clientPort = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(own).sin_port
                                              : reinterpret_cast<sockaddr_in6&>(own).sin6_port);
    const std::vector<char> data(bytes, 'x');
    EXPECT_EQ(::write(made.client, data.data(), data.size()), static_cast<ssize_t>(bytes));
    std::vector<char> buffer(bytes);
    std::size_t got = 0;
    // Loopback may hand the data over in parts. The loop stops on end of file or an error, leaving
    // `got` short so the check below fails.
    while (got < bytes) {
        const ssize_t n = ::read(made.server, buffer.data() + got, bytes - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, bytes);
    return made;
}

// Socket inodes are cut to 32 bits here, to match the record's inode field. They are the key that
// finds each end among the dumped records.
std::uint32_t InodeOf(int fd) {
    struct stat status {};
    ::fstat(fd, &status);
    return static_cast<std::uint32_t>(status.st_ino);
}

class TcpSocketKernelTest : public ::testing::TestWithParam<bool> {
protected:
    // A new network namespace starts with loopback down, and IPv6 is turned on for it, so both
    // families can connect over lo.
    void SetUp() override {
        KZ_NEED_NAMESPACE(ns);
        ASSERT_TRUE(test::NetNamespace::Run("ip link set lo up"));
        ASSERT_TRUE(test::NetNamespace::Run("sysctl -qw net.ipv6.conf.lo.disable_ipv6=0"));
    }
    test::NetNamespace ns;
};

TEST_P(TcpSocketKernelTest, BothEndsOfBothFamiliesAndTheirClosings) {
    // The parameter picks the request form: true asks for one walk over both families, false for
    // one dump per family.
    TTcpSocketTable table(GetParam());
    ASSERT_TRUE(table.Subscribed());
    const Connection four = Connect(AF_INET, 7000);
    const Connection six = Connect(AF_INET6, 9000);

    // The acknowledgement of the last bytes may still be on its way: a few
    // dumps at most. The connecting end's count includes its SYN.
    std::map<std::uint32_t, TcpSocketRecord> byInode;
    // Up to 100 dumps 10 ms apart, about a second in all. The map is rebuilt from each dump so old
    // records don't linger. For example, the IPv4 client's 7000 data bytes plus 1 for its SYN make
    // the 7001 waited for.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<TcpSocketRecord> sockets;
        ASSERT_EQ(table.Dump(sockets), 0);
        byInode.clear();
        for (const TcpSocketRecord& socket : sockets)
            byInode[socket.inode] = socket;
        if (byInode[InodeOf(four.client)].bytesAcked == 7001 &&
            byInode[InodeOf(six.client)].bytesAcked == 9001)
            break;
        ::usleep(10000);
    }
    // The table must report that it used the request form it was built with.
    EXPECT_EQ(table.SingleWalk(), GetParam());
    // Only the clients sent data, so each client has acked n+1 bytes (data plus SYN) and received
    // 0. Each server has received n bytes and acked 0.
    const struct {
        const char* what;
        int fd;
        std::uint8_t family;
        std::uint64_t acked, received;
    } ends[] = {
        {"IPv4 client", four.client, AF_INET, 7001, 0},
        {"IPv4 server", four.server, AF_INET, 0, 7000},
        {"IPv6 client", six.client, AF_INET6, 9001, 0},
        {"IPv6 server", six.server, AF_INET6, 0, 9000},
    };
    // Keyed by cookie, so ending with four entries shows the four ends have distinct cookies.
    std::map<std::uint64_t, std::string> cookies;
    for (const auto& end : ends) {
        const auto found = byInode.find(InodeOf(end.fd));
        ASSERT_NE(found, byInode.end()) << end.what;
        const TcpSocketRecord& socket = found->second;
        EXPECT_EQ(socket.family, end.family) << end.what;
        EXPECT_TRUE(socket.hasCounters) << end.what;
        EXPECT_EQ(socket.bytesAcked, end.acked) << end.what;
        EXPECT_EQ(socket.bytesReceived, end.received) << end.what;
        // The sockets were made by this process, so each owner is its uid.
        EXPECT_EQ(socket.uid, ::getuid()) << end.what;
        EXPECT_NE(socket.cookie, 0U) << end.what;
        cookies[socket.cookie] = end.what;
    }
    EXPECT_EQ(cookies.size(), 4U);
    const auto client4 = byInode[InodeOf(four.client)];
    EXPECT_EQ(client4.localPort, four.clientPort);
    // The first byte of the address is in network order, so 127 means a 127.x.x.x address at both
    // ends.
    EXPECT_EQ(client4.localAddress[0], 127);
    EXPECT_EQ(client4.remoteAddress[0], 127);
    const auto client6 = byInode[InodeOf(six.client)];
    EXPECT_EQ(client6.localPort, six.clientPort);
    EXPECT_EQ(client6.remoteAddress[15], 1); // ::1

    // Closing all four ends makes the kernel send a closing notification for each.
    for (const int fd : {four.client, four.server, six.client, six.server})
        ::close(fd);
    // Closing notifications: every cookie, with its final counts (the FIN
    // counted too).
    std::map<std::uint64_t, TcpSocketRecord> closed;
    // DrainClosed is polled up to 100 times, 10 ms apart, until all four cookies are seen. Records
    // with other cookies are ignored, and a later record for the same cookie replaces the earlier
    // one.
    for (int attempt = 0; attempt < 100 && closed.size() < 4; ++attempt) {
        EXPECT_TRUE(table.DrainClosed([&](const TcpSocketRecord& socket) {
            if (cookies.contains(socket.cookie))
                closed[socket.cookie] = socket;
        }));
        ::usleep(10000);
    }
    ASSERT_EQ(closed.size(), 4U);
    for (const auto& [cookie, socket] : closed) {
        EXPECT_TRUE(socket.hasCounters) << cookies[cookie];
        // Each end either received at least 7000 bytes plus something acked, or acked the client's
        // count. For example, the IPv4 server's 7000 received bytes need at least 1 acked byte,
        // its FIN, to reach 7001.
        EXPECT_GE(socket.bytesAcked + socket.bytesReceived, 7001U) << cookies[cookie];
    }
    // The final count is the 7000 data bytes plus the SYN plus the FIN: 7002. For IPv6 it is 9000
    // + 2.
    EXPECT_EQ(closed[client4.cookie].bytesAcked, 7002U);
    EXPECT_EQ(closed[client6.cookie].bytesAcked, 9002U);
}

// Names the two instances after the request form that the parameter selects.
INSTANTIATE_TEST_SUITE_P(RequestForms, TcpSocketKernelTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "OneWalk" : "PerFamily");
                         });

} // namespace
} // namespace kz::platform
