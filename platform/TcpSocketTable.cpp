#include "TcpSocketTable.h"

#include <cerrno>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kz::platform {

namespace {

// The multicast groups of closing TCP sockets, as netlink bind bits.
constexpr unsigned ClosedGroups =
    (1U << (SKNLGRP_INET_TCP_DESTROY - 1)) | (1U << (SKNLGRP_INET6_TCP_DESTROY - 1));
// Every state but those without byte counts of their own: listening
// sockets, connection requests and TIME_WAIT (whose socket's final counts
// came with its closing notification). TIME_WAIT sockets are the most
// numerous under churn.
// The kernel's TCP_NEW_SYN_RECV, which no user header names.
constexpr unsigned NewSynRecv = 12;
constexpr std::uint32_t CountedStates =
    ~((1U << TCP_LISTEN) | (1U << TCP_SYN_RECV) | (1U << TCP_TIME_WAIT) | (1U << NewSynRecv));
// Room for the notifications of many sockets closing within one tick.
constexpr int ClosedBuffer = 1024 * 1024;

} // namespace

TTcpSocketTable::TTcpSocketTable(bool singleWalk)
    : requests(0, 0, NETLINK_SOCK_DIAG),
      closedEvents(ClosedGroups, ClosedBuffer, NETLINK_SOCK_DIAG), singleWalk(singleWalk) {}

std::uint32_t TTcpSocketTable::DumpedStates() {
    return CountedStates;
}

int TTcpSocketTable::Dump(std::vector<netlink::TcpSocketRecord>& sockets) {
    if (singleWalk) {
        const int error = DumpBothFamilies(sockets);
        if (error == 0 || error == EINTR)
            return error;
    }
    const int error = DumpEachFamily(sockets);
    // A kernel that refuses the older request but answers these is asked
    // this way from now on.
    if (error == 0)
        singleWalk = false;
    return error;
}

int TTcpSocketTable::DumpBothFamilies(std::vector<netlink::TcpSocketRecord>& sockets) {
    // The older request form asks for no family, and so walks the kernel's
    // socket table once for both: the walk over its buckets, not the
    // sockets, is most of a dump's cost.
    inet_diag_req request{};
    request.idiag_family = AF_INET;
    request.idiag_ext = 1U << (INET_DIAG_INFO - 1);
    request.idiag_states = CountedStates;
    netlink::TcpSocketRecord record;
    return requests.DumpRetrying(
        TCPDIAG_GETSOCK, &request, sizeof(request), [&] { sockets.clear(); },
        [&](const nlmsghdr& message) {
            if (netlink::ParseTcpSocket(message, record))
                sockets.push_back(record);
        });
}

int TTcpSocketTable::DumpEachFamily(std::vector<netlink::TcpSocketRecord>& sockets) {
    sockets.clear();
    for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
        inet_diag_req_v2 request{};
        request.sdiag_family = family;
        request.sdiag_protocol = IPPROTO_TCP;
        request.idiag_ext = 1U << (INET_DIAG_INFO - 1);
        request.idiag_states = CountedStates;
        const std::size_t start = sockets.size();
        netlink::TcpSocketRecord record;
        const int error = requests.DumpRetrying(
            SOCK_DIAG_BY_FAMILY, &request, sizeof(request), [&] { sockets.resize(start); },
            [&](const nlmsghdr& message) {
                if (netlink::ParseTcpSocket(message, record))
                    sockets.push_back(record);
            });
        // A kernel without IPv6 answers the second dump with an error.
        if (error != 0 && !(family == AF_INET6 && error == EAFNOSUPPORT))
            return error;
    }
    return 0;
}

bool TTcpSocketTable::DrainClosed(const ClosedSink& sink) {
    if (!closedEvents.Valid())
        return false;
    netlink::TcpSocketRecord record;
    const TNetlinkSocket::Drained drained = closedEvents.Drain([&](const nlmsghdr& message) {
        if (netlink::ParseTcpSocket(message, record))
            sink(record);
    });
    return !drained.lost;
}

} // namespace kz::platform
