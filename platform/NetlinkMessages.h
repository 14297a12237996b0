#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IpHelperTypes.h"

struct nlmsghdr;

// The parsers of rtnetlink messages: pure functions, no socket, no kernel.
// The dump walk hands them the messages of the bytes the socket received;
// tests hand them generated messages.
namespace kz::platform::netlink {

// The kernel's 64-bit counters of one interface (the 32-bit form is widened).
struct LinkCounters {
    std::uint64_t rxPackets = 0;
    std::uint64_t txPackets = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t rxErrors = 0;
    std::uint64_t txErrors = 0;
    std::uint64_t rxDropped = 0;
    std::uint64_t txDropped = 0;
    std::uint64_t multicast = 0;
};

// What RTM_NEWLINK says about an interface.
struct LinkMessage {
    std::uint32_t index = 0;
    std::uint16_t hardwareType = 0; // ARPHRD_*
    std::uint32_t flags = 0;        // IFF_*
    std::uint32_t mtu = 0;
    std::uint8_t operState = 0; // IF_OPER_*
    std::string name;
    std::uint8_t address[MAXLEN_PHYSADDR] = {};
    std::uint32_t addressLength = 0; // clamped to the 8 bytes a row holds
    std::uint32_t master = 0;        // IFLA_MASTER: the bridge or bond holding it
    bool hasCounters = false;        // IFLA_STATS64, else IFLA_STATS, was present
    LinkCounters counters;
};

// RTM_NEWLINK. False for another message or a payload too short.
bool ParseLink(const nlmsghdr& message, LinkMessage& link);
// The interface index of RTM_NEWLINK or RTM_DELLINK, and whether it says
// the interface was deleted. False for other messages or a short payload.
bool ParseLinkEvent(const nlmsghdr& message, std::uint32_t& index, bool& deleted);
// RTM_NEWSTATS carrying IFLA_STATS_LINK_64. False otherwise.
bool ParseStats(const nlmsghdr& message, std::uint32_t& index, LinkCounters& counters);
// RTM_NEWADDR of an IPv4 address. False for other families or a short
// payload.
bool ParseAddress(const nlmsghdr& message, MIB_IPADDRROW& row);

// RTM_NEWROUTE of a usable default route (unicast, prefix length 0) of the
// main table, IPv4 or IPv6: appends one row per next hop (every hop of a
// multipath route; hops the kernel marks dead or without carrier left
// out). False for any other message.
bool ParseDefaultRoute(const nlmsghdr& message, std::vector<DefaultRoute>& routes);

// What a socket-diagnostics message (SOCK_DIAG_BY_FAMILY, inet_diag_msg)
// says about one TCP socket, from a dump or a destroy notification.
struct TcpSocketRecord {
    std::uint8_t family = 0; // AF_INET or AF_INET6
    std::uint8_t state = 0;  // TCP_ESTABLISHED ...
    // Addresses in network order: IPv4 in the first 4 bytes, the rest zero.
    std::uint8_t localAddress[16] = {};
    std::uint8_t remoteAddress[16] = {};
    std::uint16_t localPort = 0; // host order
    std::uint16_t remotePort = 0;
    std::uint32_t uid = 0;   // the owner; 0 in destroy notifications
    std::uint32_t inode = 0; // 0 once the socket has no file (closed, TIME_WAIT)
    std::uint64_t cookie = 0;
    bool hasCounters = false;        // INET_DIAG_INFO long enough for both byte counts
    std::uint64_t bytesAcked = 0;    // sent and acknowledged (tcpi_bytes_acked)
    std::uint64_t bytesReceived = 0; // tcpi_bytes_received
    bool hasCgroup = false;          // INET_DIAG_CGROUP_ID was present
    std::uint64_t cgroupId = 0;      // the cgroup v2 folder's inode number
};

// SOCK_DIAG_BY_FAMILY (or TCPDIAG_GETSOCK) of an IPv4 or IPv6 socket. False for another message
// type or family, or a payload shorter than inet_diag_msg. A tcp_info too
// short for the byte counts, or a truncated attribute, leaves hasCounters
// false (or hasCgroup), as if it were absent.
bool ParseTcpSocket(const nlmsghdr& message, TcpSocketRecord& record);

// Dotted order: the first octet (lowest byte of dwAddr) is the most
// significant.
inline std::uint32_t DottedOrderKey(std::uint32_t address) {
    return ((address & 0xFF) << 24) | ((address & 0xFF00) << 8) | ((address >> 8) & 0xFF00) |
           (address >> 24);
}

} // namespace kz::platform::netlink
