#include "NetlinkMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/inet_diag.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <sys/socket.h>

namespace kz::platform::netlink {

namespace {

// One attribute of a message: its type (flag bits removed) and its payload.
struct Attribute {
    std::uint16_t type;
    const char* data;
    std::size_t length;
};

// The bytes after a message's header, and how many there are.
const char* Payload(const nlmsghdr& message) {
    return reinterpret_cast<const char*>(&message) + NLMSG_HDRLEN;
}
std::size_t PayloadLength(const nlmsghdr& message) {
    return message.nlmsg_len < NLMSG_HDRLEN ? 0 : message.nlmsg_len - NLMSG_HDRLEN;
}

// Copies at most sizeof(T) bytes of the attribute into a zeroed T: a kernel
// whose structure is shorter or longer than ours is read safely.
template <typename T> T BoundedCopy(const Attribute& attr) {
    T value{};
    std::memcpy(&value, attr.data, std::min(attr.length, sizeof(T)));
    return value;
}

// The nine counters a row needs, read at their offsets in the attribute's
// statistics structure (rtnl_link_stats or rtnl_link_stats64); a counter that
// a shorter structure of an older kernel lacks reads as 0. Reading only these
// fields, rather than copying the whole structure, matters at thousands of
// interfaces per tick.
template <typename Stats> void ReadCounters(const Attribute& attr, LinkCounters& c) {
    using Field = decltype(Stats::rx_packets);
    const auto at = [&](std::size_t offset) -> std::uint64_t {
        Field value = 0;
        if (offset + sizeof(Field) <= attr.length)
            std::memcpy(&value, attr.data + offset, sizeof(Field));
        return value;
    };
    c.rxPackets = at(offsetof(Stats, rx_packets));
    c.txPackets = at(offsetof(Stats, tx_packets));
    c.rxBytes = at(offsetof(Stats, rx_bytes));
    c.txBytes = at(offsetof(Stats, tx_bytes));
    c.rxErrors = at(offsetof(Stats, rx_errors));
    c.txErrors = at(offsetof(Stats, tx_errors));
    c.rxDropped = at(offsetof(Stats, rx_dropped));
    c.txDropped = at(offsetof(Stats, tx_dropped));
    c.multicast = at(offsetof(Stats, multicast));
}

// Network-order address bytes as the platform holds them: first octet in the
// lowest byte, whatever the host's byte order.
std::uint32_t AddressOf(const Attribute& attr) {
    std::uint8_t b[4] = {};
    std::memcpy(b, attr.data, std::min<std::size_t>(attr.length, 4));
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint32_t MaskOf(unsigned prefixLength) {
    const std::uint32_t hostOrder =
        prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - std::min(prefixLength, 32U));
    return DottedOrderKey(hostOrder); // the same swap turns it into row order
}

// Calls visit for every well-formed attribute after the fixed header of the
// given size; stops at the first one whose length runs past the message.
// The walk follows the kernel header's alignment rules inline rather than
// calling the library for each step: the counters of every interface pass
// through here on every tick.
template <typename Visit>
void ForEachAttribute(const nlmsghdr& message, std::size_t headerSize, Visit visit) {
    const auto* start = reinterpret_cast<const char*>(&message);
    const std::size_t end = message.nlmsg_len;
    std::size_t offset = NLMSG_HDRLEN + NLMSG_ALIGN(headerSize);
    while (offset + NLA_HDRLEN <= end) {
        nlattr header;
        std::memcpy(&header, start + offset, sizeof(header));
        if (header.nla_len < NLA_HDRLEN || header.nla_len > end - offset)
            return;
        const std::size_t length = header.nla_len;
        visit(Attribute{static_cast<std::uint16_t>(header.nla_type & NLA_TYPE_MASK),
                        start + offset + NLA_HDRLEN, length - NLA_HDRLEN});
        offset += NLA_ALIGN(length);
    }
}

} // namespace

bool ParseLinkEvent(const nlmsghdr& message, std::uint32_t& index, bool& deleted) {
    if ((message.nlmsg_type != RTM_NEWLINK && message.nlmsg_type != RTM_DELLINK) ||
        PayloadLength(message) < sizeof(ifinfomsg))
        return false;
    ifinfomsg info{};
    std::memcpy(&info, Payload(message), sizeof(info));
    index = static_cast<std::uint32_t>(info.ifi_index);
    deleted = message.nlmsg_type == RTM_DELLINK;
    return true;
}

bool ParseLink(const nlmsghdr& message, LinkMessage& link) {
    if (message.nlmsg_type != RTM_NEWLINK || PayloadLength(message) < sizeof(ifinfomsg))
        return false;
    ifinfomsg info{};
    std::memcpy(&info, Payload(message), sizeof(info));
    link = LinkMessage{};
    link.index = static_cast<std::uint32_t>(info.ifi_index);
    link.hardwareType = info.ifi_type;
    link.flags = info.ifi_flags;
    bool has64 = false;
    ForEachAttribute(message, sizeof(ifinfomsg), [&](const Attribute& attr) {
        const std::size_t length = attr.length;
        const char* bytes = attr.data;
        switch (attr.type) {
        case IFLA_IFNAME:
            link.name.assign(bytes, ::strnlen(bytes, length));
            break;
        case IFLA_ADDRESS:
            link.addressLength = static_cast<std::uint32_t>(std::min(length, sizeof(link.address)));
            std::memcpy(link.address, bytes, link.addressLength);
            break;
        case IFLA_MTU:
            link.mtu = BoundedCopy<std::uint32_t>(attr);
            break;
        case IFLA_OPERSTATE:
            link.operState = BoundedCopy<std::uint8_t>(attr);
            break;
        case IFLA_MASTER:
            link.master = BoundedCopy<std::uint32_t>(attr);
            break;
        case IFLA_STATS64:
            ReadCounters<rtnl_link_stats64>(attr, link.counters);
            link.hasCounters = has64 = true;
            break;
        case IFLA_STATS:
            if (!has64) {
                ReadCounters<rtnl_link_stats>(attr, link.counters);
                link.hasCounters = true;
            }
            break;
        default:
            break;
        }
    });
    return true;
}

bool ParseStats(const nlmsghdr& message, std::uint32_t& index, LinkCounters& counters) {
    if (message.nlmsg_type != RTM_NEWSTATS || PayloadLength(message) < sizeof(if_stats_msg))
        return false;
    if_stats_msg header{};
    std::memcpy(&header, Payload(message), sizeof(header));
    bool found = false;
    ForEachAttribute(message, sizeof(if_stats_msg), [&](const Attribute& attr) {
        if (attr.type == IFLA_STATS_LINK_64) {
            index = header.ifindex;
            ReadCounters<rtnl_link_stats64>(attr, counters);
            found = true;
        }
    });
    return found;
}

bool ParseAddress(const nlmsghdr& message, MIB_IPADDRROW& row) {
    if (message.nlmsg_type != RTM_NEWADDR || PayloadLength(message) < sizeof(ifaddrmsg))
        return false;
    ifaddrmsg info{};
    std::memcpy(&info, Payload(message), sizeof(info));
    if (info.ifa_family != AF_INET)
        return false;
    row = MIB_IPADDRROW{};
    row.dwIndex = info.ifa_index;
    row.dwMask = MaskOf(info.ifa_prefixlen);
    row.dwReasmSize = 65535;
    row.wType = (info.ifa_flags & IFA_F_SECONDARY) ? 0 : 1;
    bool haveLocal = false;
    bool haveAny = false;
    ForEachAttribute(message, sizeof(ifaddrmsg), [&](const Attribute& attr) {
        switch (attr.type) {
        case IFA_LOCAL: // the interface's own address on point-to-point links
            row.dwAddr = AddressOf(attr);
            haveLocal = haveAny = true;
            break;
        case IFA_ADDRESS:
            if (!haveLocal)
                row.dwAddr = AddressOf(attr);
            haveAny = true;
            break;
        case IFA_BROADCAST:
            row.dwBCastAddr = AddressOf(attr);
            break;
        case IFA_FLAGS: // 32-bit flags replace the 8 of the header
            if (BoundedCopy<std::uint32_t>(attr) & IFA_F_SECONDARY)
                row.wType = 0;
            break;
        default:
            break;
        }
    });
    return haveAny;
}

bool ParseDefaultRoute(const nlmsghdr& message, std::vector<DefaultRoute>& routes) {
    if (message.nlmsg_type != RTM_NEWROUTE || PayloadLength(message) < sizeof(rtmsg))
        return false;
    rtmsg info{};
    std::memcpy(&info, Payload(message), sizeof(info));
    if ((info.rtm_family != AF_INET && info.rtm_family != AF_INET6) || info.rtm_dst_len != 0 ||
        info.rtm_type != RTN_UNICAST)
        return false;
    constexpr unsigned Unusable = RTNH_F_DEAD | RTNH_F_LINKDOWN;
    std::uint32_t table = info.rtm_table;
    std::uint32_t metric = 0;
    std::uint32_t outputIndex = 0;
    std::vector<std::uint32_t> hops;
    ForEachAttribute(message, sizeof(rtmsg), [&](const Attribute& attr) {
        switch (attr.type) {
        case RTA_TABLE: // tables above 255 are named only here
            table = BoundedCopy<std::uint32_t>(attr);
            break;
        case RTA_PRIORITY:
            metric = BoundedCopy<std::uint32_t>(attr);
            break;
        case RTA_OIF:
            outputIndex = BoundedCopy<std::uint32_t>(attr);
            break;
        case RTA_MULTIPATH: {
            // Every step is bounded by the attribute: the last hop's padding
            // may lie past its end, and a remaining length computed from an
            // offset beyond the end would wrap.
            std::size_t offset = 0;
            while (offset + sizeof(rtnexthop) <= attr.length) {
                rtnexthop hop;
                std::memcpy(&hop, attr.data + offset, sizeof(hop));
                if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > attr.length - offset)
                    break;
                if (hop.rtnh_ifindex > 0 && (hop.rtnh_flags & Unusable) == 0)
                    hops.push_back(static_cast<std::uint32_t>(hop.rtnh_ifindex));
                offset = std::min<std::size_t>(offset + RTNH_ALIGN(hop.rtnh_len), attr.length);
            }
            break;
        }
        default:
            break;
        }
    });
    if (table != RT_TABLE_MAIN)
        return false;
    if (outputIndex != 0 && (info.rtm_flags & Unusable) == 0)
        hops.push_back(outputIndex);
    for (const std::uint32_t index : hops)
        routes.push_back(DefaultRoute{info.rtm_family, index, metric});
    return true;
}

bool ParseTcpSocket(const nlmsghdr& message, TcpSocketRecord& record) {
    // TCPDIAG_GETSOCK: the answer to the older request form.
    if ((message.nlmsg_type != SOCK_DIAG_BY_FAMILY && message.nlmsg_type != TCPDIAG_GETSOCK) ||
        PayloadLength(message) < sizeof(inet_diag_msg))
        return false;
    inet_diag_msg info{};
    std::memcpy(&info, Payload(message), sizeof(info));
    if (info.idiag_family != AF_INET && info.idiag_family != AF_INET6)
        return false;
    record = TcpSocketRecord{};
    record.family = info.idiag_family;
    record.state = info.idiag_state;
    const std::size_t addressLength = info.idiag_family == AF_INET ? 4 : 16;
    std::memcpy(record.localAddress, info.id.idiag_src, addressLength);
    std::memcpy(record.remoteAddress, info.id.idiag_dst, addressLength);
    record.localPort = ntohs(info.id.idiag_sport);
    record.remotePort = ntohs(info.id.idiag_dport);
    record.uid = info.idiag_uid;
    record.inode = info.idiag_inode;
    record.cookie = info.id.idiag_cookie[0] | std::uint64_t{info.id.idiag_cookie[1]} << 32;
    ForEachAttribute(message, sizeof(inet_diag_msg), [&](const Attribute& attr) {
        switch (attr.type) {
        case INET_DIAG_INFO: {
            // Read at their offsets: an older kernel's shorter tcp_info has
            // no byte counts at all.
            constexpr std::size_t acked = offsetof(tcp_info, tcpi_bytes_acked);
            constexpr std::size_t received = offsetof(tcp_info, tcpi_bytes_received);
            if (attr.length < received + sizeof(std::uint64_t))
                break;
            std::memcpy(&record.bytesAcked, attr.data + acked, sizeof(std::uint64_t));
            std::memcpy(&record.bytesReceived, attr.data + received, sizeof(std::uint64_t));
            record.hasCounters = true;
            break;
        }
        case INET_DIAG_CGROUP_ID:
            if (attr.length < sizeof(std::uint64_t))
                break;
            std::memcpy(&record.cgroupId, attr.data, sizeof(std::uint64_t));
            record.hasCgroup = true;
            break;
        default:
            break;
        }
    });
    return true;
}

} // namespace kz::platform::netlink
