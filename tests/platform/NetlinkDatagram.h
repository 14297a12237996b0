#pragma once

// Netlink messages built back to back in one datagram, for feeding the
// message walk and the parsers without a socket.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/inet_diag.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>

namespace kz::platform::netlink::test {

// The request the walk is asked about.
constexpr std::uint32_t Seq = 501;
constexpr std::uint32_t Port = 9090;

class Datagram {
public:
    Datagram() : bytes(32768) {}

    // Starts a message after the last one; attributes may follow.
    nlmsghdr* Add(std::uint16_t type, std::uint32_t seq, std::uint32_t portid, const void* header,
                  std::size_t headerLength, std::uint16_t flags = NLM_F_MULTI) {
        used = Size();
        last = mnl_nlmsg_put_header(bytes.data() + used);
        last->nlmsg_type = type;
        last->nlmsg_flags = flags;
        last->nlmsg_seq = seq;
        last->nlmsg_pid = portid;
        if (headerLength)
            std::memcpy(mnl_nlmsg_put_extra_header(last, headerLength), header, headerLength);
        return last;
    }
    void Attr(std::uint16_t type, const void* data, std::size_t length) {
        lastAttr = static_cast<nlattr*>(mnl_nlmsg_get_payload_tail(last));
        mnl_attr_put(last, type, length, data);
    }
    // Makes the last attribute claim more bytes than its message holds.
    void StretchLastAttribute(std::uint16_t by) { lastAttr->nla_len += by; }

    // An Ethernet RTM_NEWLINK message.
    void Link(int index, std::uint32_t seq = Seq, std::uint32_t portid = Port,
              std::uint16_t flags = NLM_F_MULTI) {
        ifinfomsg info{};
        info.ifi_index = index;
        info.ifi_type = ARPHRD_ETHER;
        Add(RTM_NEWLINK, seq, portid, &info, sizeof(info), flags);
    }
    void Stats64(std::uint64_t rxBytes) {
        rtnl_link_stats64 stats{};
        stats.rx_bytes = rxBytes;
        Attr(IFLA_STATS64, &stats, sizeof(stats));
    }
    void Stats32(std::uint32_t rxBytes) {
        rtnl_link_stats stats{};
        stats.rx_bytes = rxBytes;
        Attr(IFLA_STATS, &stats, sizeof(stats));
    }
    // An IPv4 default route of the main table whose RTA_MULTIPATH holds the
    // given next hops back to back, each {interface index, rtnh_len}; a hop
    // longer than its header is followed by that many zero bytes, but
    // padded to its aligned length only when another hop follows. The last
    // `cut` bytes of the attribute are left out.
    struct Hop {
        int index;
        std::uint16_t length;
    };
    void Route(const std::vector<Hop>& hops, std::size_t cut = 0) {
        rtmsg info{};
        info.rtm_family = AF_INET;
        info.rtm_table = RT_TABLE_MAIN;
        info.rtm_type = RTN_UNICAST;
        Add(RTM_NEWROUTE, Seq, Port, &info, sizeof(info));
        std::vector<char> bytes;
        for (std::size_t i = 0; i < hops.size(); ++i) {
            rtnexthop hop{};
            hop.rtnh_len = hops[i].length;
            hop.rtnh_ifindex = hops[i].index;
            const auto* raw = reinterpret_cast<const char*>(&hop);
            bytes.insert(bytes.end(), raw, raw + sizeof(hop));
            const std::size_t body = std::max<std::size_t>(hop.rtnh_len, sizeof(hop));
            const bool last = i + 1 == hops.size();
            bytes.resize(bytes.size() - sizeof(hop) + (last ? body : RTNH_ALIGN(body)));
        }
        bytes.resize(bytes.size() - cut);
        Attr(RTA_MULTIPATH, bytes.data(), bytes.size());
    }
    // A socket-diagnostics message of one TCP socket, local end 10.0.0.1
    // (or 2001:db8::1) port 40000, remote end port 443.
    void TcpSocket(std::uint8_t family, std::uint64_t cookie, std::uint32_t uid = 1000,
                   std::uint32_t inode = 77, std::uint32_t seq = Seq,
                   std::uint16_t type = SOCK_DIAG_BY_FAMILY) {
        inet_diag_msg info{};
        info.idiag_family = family;
        info.idiag_state = 1; // established
        info.id.idiag_sport = htons(40000);
        info.id.idiag_dport = htons(443);
        if (family == AF_INET) {
            info.id.idiag_src[0] = htonl(0x0A000001);
        } else {
            info.id.idiag_src[0] = htonl(0x20010db8);
            info.id.idiag_src[3] = htonl(1);
        }
        info.id.idiag_cookie[0] = static_cast<std::uint32_t>(cookie);
        info.id.idiag_cookie[1] = static_cast<std::uint32_t>(cookie >> 32);
        info.idiag_uid = uid;
        info.idiag_inode = inode;
        Add(type, seq, Port, &info, sizeof(info));
    }
    // INET_DIAG_INFO with the two byte counts, cut to length bytes.
    void TcpInfo(std::uint64_t acked, std::uint64_t received,
                 std::size_t length = sizeof(tcp_info)) {
        tcp_info info{};
        info.tcpi_bytes_acked = acked;
        info.tcpi_bytes_received = received;
        Attr(INET_DIAG_INFO, &info, std::min(length, sizeof(info)));
    }
    void Cgroup(std::uint64_t id) { Attr(INET_DIAG_CGROUP_ID, &id, sizeof(id)); }

    void Done(int error = 0, std::uint32_t seq = Seq, std::uint32_t portid = Port) {
        Add(NLMSG_DONE, seq, portid, &error, sizeof(error));
    }
    void Error(int error) {
        nlmsgerr payload{};
        payload.error = error;
        Add(NLMSG_ERROR, Seq, Port, &payload, sizeof(payload), 0);
    }
    // A message without payload (NLMSG_NOOP, NLMSG_OVERRUN).
    void Bare(std::uint16_t type) { Add(type, Seq, Port, nullptr, 0, 0); }

    const void* Data() const { return bytes.data(); }
    const nlmsghdr& First() const { return *static_cast<const nlmsghdr*>(Data()); }
    std::size_t Size() const { return used + (last ? last->nlmsg_len : 0); }

private:
    std::vector<char> bytes;
    std::size_t used = 0;
    nlmsghdr* last = nullptr;
    nlattr* lastAttr = nullptr;
};

} // namespace kz::platform::netlink::test
