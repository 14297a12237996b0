// The netlink dump walk and every message parser behind it (rtnetlink and
// the TCP sockets' diagnostics), fed one datagram as the socket would hand
// it over (request 501 of port 9090, the numbers the seed corpus uses).

#include <cstddef>
#include <cstdint>
#include <vector>

#include <linux/netlink.h>

#include "IpHelperTypes.h"
#include "NetlinkMessages.h"
#include "NetlinkRows.h"
#include "NetlinkWalk.h"

using namespace kz::platform;

namespace {

constexpr std::uint32_t Seq = 501;
constexpr std::uint32_t Port = 9090;

void ParseAll(const nlmsghdr& message) {
    netlink::LinkMessage link;
    if (netlink::ParseLink(message, link)) {
        MIB_IFROW row;
        netlink::FillIdentity(row, link, 0, false);
        netlink::FillCounters(row, link.counters);
        if (row.dwPhysAddrLen > MAXLEN_PHYSADDR)
            __builtin_trap();
    }
    std::uint32_t index = 0;
    bool deleted = false;
    netlink::ParseLinkEvent(message, index, deleted);
    netlink::LinkCounters counters;
    netlink::ParseStats(message, index, counters);
    MIB_IPADDRROW address;
    netlink::ParseAddress(message, address);
    std::vector<DefaultRoute> routes;
    netlink::ParseDefaultRoute(message, routes);
    netlink::TcpSocketRecord socket;
    if (netlink::ParseTcpSocket(message, socket) && socket.family != 2 && socket.family != 10)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the datagram's size, aligned as a receive buffer
    // is (operator new): a read past the datagram is a read past the buffer.
    const std::vector<std::uint8_t> datagram(data, data + size);
    netlink::WalkDump(datagram.data(), size, Seq, Port, ParseAll);
    netlink::WalkNotifications(datagram.data(), size, ParseAll);
    return 0;
}
