#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "IpHelperTypes.h"

struct nlmsghdr;

// Pure functions over rtnetlink messages: no socket, no kernel. The socket
// code hands them the bytes it received; tests hand them generated messages.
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

enum class DumpState { More, Done, Failed };
struct DumpProgress {
    DumpState state = DumpState::More;
    int error = 0; // errno value when Failed; EINTR for an interrupted dump
};

using MessageSink = std::function<void(const nlmsghdr& message)>;

// Walks one datagram of the answer to the dump request numbered seq, sent
// from portid. Messages of another request (a stale answer to an abandoned
// dump) are skipped. Data messages go to sink. NLMSG_DONE ends the dump, with
// the error it carries; NLMSG_ERROR fails it (an acknowledgement of 0 ends
// it); NLM_F_DUMP_INTR fails it with EINTR, since the table changed while it
// was being dumped; a truncated message fails it with EBADMSG.
DumpProgress WalkDump(const void* data, std::size_t length, std::uint32_t seq, std::uint32_t portid,
                      const MessageSink& sink);

// Walks one datagram of notifications (the kernel's multicast messages),
// handing every whole data message to sink. False when bytes are left over
// that do not make a whole message.
bool WalkNotifications(const void* data, std::size_t length, const MessageSink& sink);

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

// The platform's interface type for a hardware type.
std::uint32_t InterfaceType(std::uint16_t hardwareType, bool wireless);
// The content of /sys/class/net/NAME/speed (megabits per second) in bits per
// second; 0 where the kernel does not know the speed.
std::uint64_t SpeedFromText(std::string_view text);

// The identity part of a row: name, index, type, MTU, speed, address,
// states, master, description. Counters, instance and identity stamp are
// left 0.
void FillIdentity(MIB_IFROW& row, const LinkMessage& link, std::uint64_t speed, bool wireless);
// A row's counter fields, dwInOctets to dwOutQLen, as they lie in the row:
// what a tick changes in a row, written in one copy.
struct RowCounters {
    std::uint64_t inOctets;
    std::uint64_t outOctets;
    std::uint32_t fields[10]; // dwInUcastPkts to dwOutQLen
};
static_assert(offsetof(MIB_IFROW, dwMasterIndex) - offsetof(MIB_IFROW, dwInOctets) ==
              sizeof(RowCounters));
// The row's counters: the kernel's 64-bit byte counters, the packet counts'
// low 32 bits. Written in place (not returned): a copy of a just-built value
// stalls the tick.
void SetRowCounters(RowCounters& row, const LinkCounters& counters);
// The counters part of a row (inline: it runs for every row of every tick).
inline void FillCounters(MIB_IFROW& row, const RowCounters& counters) {
    std::memcpy(reinterpret_cast<std::byte*>(&row) + offsetof(MIB_IFROW, dwInOctets), &counters,
                sizeof(counters));
}
void FillCounters(MIB_IFROW& row, const LinkCounters& counters);

// Dotted order: the first octet (lowest byte of dwAddr) is the most
// significant.
inline std::uint32_t DottedOrderKey(std::uint32_t address) {
    return ((address & 0xFF) << 24) | ((address & 0xFF00) << 8) | ((address >> 8) & 0xFF00) |
           (address >> 24);
}

} // namespace kz::platform::netlink
