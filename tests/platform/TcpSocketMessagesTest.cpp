// The socket-diagnostics answers through the same dump walk as the
// rtnetlink tables: each row is one datagram as the kernel might put it
// together, and what the walk and the TCP socket parser make of it.

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetlinkDatagram.h"
#include "NetlinkMessages.h"
#include "NetlinkWalk.h"

namespace kz::platform::netlink {
namespace {

using namespace test;

// What a parsed socket says, in one word per fact: "c<cookie>/4" or "/6",
// "u<uid>", "i<inode>", "d<received>+u<acked>" when the counts were read,
// "g<cgroup>" when the cgroup was; "?" for a message the parser refused.
std::string Describe(const nlmsghdr& message) {
    // Returns "?" when ParseTcpSocket refuses the message. Otherwise it builds the words in a
    // fixed order, so one string comparison checks every parsed field at once.
    TcpSocketRecord socket;
    if (!ParseTcpSocket(message, socket))
        return "?";
    std::string text = "c" + std::to_string(socket.cookie) +
                       (socket.family == AF_INET ? "/4" : "/6") + " u" +
                       std::to_string(socket.uid) + " i" + std::to_string(socket.inode);
    if (socket.hasCounters)
        text +=
            " d" + std::to_string(socket.bytesReceived) + "+u" + std::to_string(socket.bytesAcked);
    if (socket.hasCgroup)
        text += " g" + std::to_string(socket.cgroupId);
    // The addresses land where the family puts them.
    const std::uint8_t first = socket.localAddress[0];
    text += first == 10 ? " 10.0.0.1" : first == 0x20 ? " 2001:db8::1" : " ?addr";
    // Every built message uses ports 40000 and 443, so any other value means the ports were read
    // from the wrong place.
    if (socket.localPort != 40000 || socket.remotePort != 443)
        text += " ?ports";
    return text;
}

// Copies the datagram into a buffer of exactly its size, with nothing after it. WalkDump then
// takes only messages matching the test's Seq and Port, and each one it hands on is described,
// joined by "; ". The dump's final state and error are left in `progress`.
std::string Walk(const Datagram& answer, DumpProgress& progress) {
    std::string seen;
    const auto* first = static_cast<const char*>(answer.Data());
    const std::vector<char> exact(first, first + answer.Size());
    progress = WalkDump(exact.data(), exact.size(), Seq, Port, [&](const nlmsghdr& message) {
        seen += (seen.empty() ? "" : "; ") + Describe(message);
    });
    return seen;
}

// One answer datagram: how to build it, and the dump state, errno value and joined descriptions
// the walk must produce.
struct SocketAnswer {
    const char* what;
    std::function<void(Datagram&)> build;
    DumpState state;
    int error;
    const char* delivered;
};

TEST(TcpSocketDump, Answers) {
    // Fills all 64 bits. 1234605616436508552 is `big` in decimal, and big + 1 ends in ...553.
    const std::uint64_t big = 0x1122334455667788ULL;
    const SocketAnswer rows[] = {
        {"IPv4 with counts and cgroup, then the end",
         [](Datagram& a) {
             // With only family and cookie given, the expected text shows uid 1000 and inode 77.
             // TcpInfo(2000, 5000) is read back as 2000 acked and 5000 received. Only a Done
             // message makes the state Done; rows without one stay More.
             a.TcpSocket(AF_INET, 7);
             a.TcpInfo(2000, 5000);
             a.Cgroup(4242);
             a.Done();
         },
         DumpState::Done, 0, "c7/4 u1000 i77 d5000+u2000 g4242 10.0.0.1"},
        {"IPv6 with counts, no cgroup; 64-bit cookie and counts",
         [big](Datagram& a) {
             a.TcpSocket(AF_INET6, big, 0, 5);
             a.TcpInfo(big, big + 1);
         },
         DumpState::More, 0,
         "c1234605616436508552/6 u0 i5 d1234605616436508553+u1234605616436508552 2001:db8::1"},
        {"the answer to the older request form, which dumps both families",
         [](Datagram& a) {
             // The older request's reply type is accepted too, and both families arrive in one
             // dump. The second socket has no TcpInfo, so it has no counts.
             a.TcpSocket(AF_INET6, 31, 5, 6, Seq, TCPDIAG_GETSOCK);
             a.TcpInfo(3, 4);
             a.TcpSocket(AF_INET, 32, 5, 7, Seq, TCPDIAG_GETSOCK);
             a.Done();
         },
         DumpState::Done, 0, "c31/6 u5 i6 d4+u3 2001:db8::1; c32/4 u5 i7 10.0.0.1"},
        {"another message type of the family",
         [](Datagram& a) { a.TcpSocket(AF_INET, 33, 5, 6, Seq, DCCPDIAG_GETSOCK); },
         DumpState::More, 0, "?"},
        {"no info (TIME_WAIT) and no cgroup",
         [](Datagram& a) {
             a.TcpSocket(AF_INET, 1, 33, 0);
             a.Done();
         },
         DumpState::Done, 0, "c1/4 u33 i0 10.0.0.1"},
        {"an older kernel's tcp_info without the byte counts",
         [](Datagram& a) {
             a.TcpSocket(AF_INET, 2);
             // The tcp_info ends 4 bytes into tcpi_bytes_received. The counts are then dropped as
             // a pair, while the cgroup after them is still read.
             a.TcpInfo(10, 20, offsetof(tcp_info, tcpi_bytes_received) + 4);
             a.Cgroup(9);
         },
         DumpState::More, 0, "c2/4 u1000 i77 g9 10.0.0.1"},
        {"cgroup attribute cut short",
         [](Datagram& a) {
             a.TcpSocket(AF_INET, 3);
             a.TcpInfo(1, 2);
             // A 4-byte cgroup attribute where a 64-bit id is expected is ignored. The counts
             // before it are kept.
             const std::uint32_t half = 9;
             a.Attr(INET_DIAG_CGROUP_ID, &half, sizeof(half));
         },
         DumpState::More, 0, "c3/4 u1000 i77 d2+u1 10.0.0.1"},
        {"truncated attribute: claims more than its message holds",
         [](Datagram& a) {
             a.TcpSocket(AF_INET, 4);
             a.Cgroup(5);
             a.TcpInfo(1, 2);
             // The last attribute now claims 64 bytes past the message's end. The message is not
             // refused: the cgroup before it is still read, but the counts are dropped.
             a.StretchLastAttribute(64);
         },
         DumpState::More, 0, "c4/4 u1000 i77 g5 10.0.0.1"},
        {"payload shorter than the socket header",
         [](Datagram& a) {
             // A 4-byte payload is refused as "?", and the walk goes on to the next message in the
             // same datagram.
             const std::uint32_t stub = 2;
             a.Add(SOCK_DIAG_BY_FAMILY, Seq, Port, &stub, sizeof(stub));
             a.TcpSocket(AF_INET, 6);
         },
         DumpState::More, 0, "?; c6/4 u1000 i77 10.0.0.1"},
        {"a family that is not IP", [](Datagram& a) { a.TcpSocket(AF_UNIX, 8); }, DumpState::More,
         0, "?"},
        {"the kernel refuses the request", [](Datagram& a) { a.Error(-EINVAL); }, DumpState::Failed,
         EINVAL, ""},
        {"an abandoned dump's socket is skipped",
         [](Datagram& a) {
             // A message with another sequence number belongs to an abandoned dump. It is skipped
             // without a description and without failing the dump.
             a.TcpSocket(AF_INET, 11, 1000, 77, Seq - 1);
             a.TcpSocket(AF_INET, 12);
             a.Done();
         },
         DumpState::Done, 0, "c12/4 u1000 i77 10.0.0.1"},
        {"the socket table changed under the dump",
         [](Datagram& a) {
             a.TcpSocket(AF_INET, 13);
             // The interrupted flag on Done fails the dump with EINTR, but the socket delivered
             // before it stays delivered.
             a.Add(NLMSG_DONE, Seq, Port, nullptr, 0, NLM_F_MULTI | NLM_F_DUMP_INTR);
         },
         DumpState::Failed, EINTR, "c13/4 u1000 i77 10.0.0.1"},
    };
    // Each row gets a fresh datagram and a fresh progress.
    for (const SocketAnswer& row : rows) {
        Datagram answer;
        row.build(answer);
        DumpProgress progress;
        EXPECT_EQ(Walk(answer, progress), row.delivered) << row.what;
        EXPECT_EQ(progress.state, row.state) << row.what;
        EXPECT_EQ(progress.error, row.error) << row.what;
    }
}

// The closing notifications come without a request: the notification walk
// hands every whole message on, and says when a datagram ends in a stub.
TEST(TcpSocketDump, ClosingNotifications) {
    Datagram closing;
    // Notifications answer no request, so they carry sequence 0. Here uid and inode are 0 as well.
    closing.TcpSocket(AF_INET, 21, 0, 0, 0);
    closing.TcpInfo(7002, 1);
    closing.TcpSocket(AF_INET6, 22, 0, 0, 0);
    closing.TcpInfo(1, 7001);
    std::string seen;
    const auto sink = [&](const nlmsghdr& message) {
        seen += (seen.empty() ? "" : "; ") + Describe(message);
    };
    EXPECT_TRUE(WalkNotifications(closing.Data(), closing.Size(), sink));
    EXPECT_EQ(seen, "c21/4 u0 i0 d1+u7002 10.0.0.1; c22/6 u0 i0 d7001+u1 2001:db8::1");
    seen.clear();
    // Dropping the last 10 bytes leaves the second message incomplete. The walk returns false but
    // has already handed on the first.
    EXPECT_FALSE(WalkNotifications(closing.Data(), closing.Size() - 10, sink));
    EXPECT_EQ(seen, "c21/4 u0 i0 d1+u7002 10.0.0.1");
}

} // namespace
} // namespace kz::platform::netlink
