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

// Dotted order: the first octet (lowest byte of dwAddr) is the most
// significant.
inline std::uint32_t DottedOrderKey(std::uint32_t address) {
    return ((address & 0xFF) << 24) | ((address & 0xFF00) << 8) | ((address >> 8) & 0xFF00) |
           (address >> 24);
}

} // namespace kz::platform::netlink
