// The rtnetlink message parser, fed with messages built here: no socket and
// no root needed.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <libmnl/libmnl.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include "NetlinkDatagram.h"
#include "NetlinkMessages.h"
#include "NetlinkRows.h"

namespace kz::platform::netlink {
namespace {

using namespace test;

// One RTM_NEWLINK message carries an unterminated name, a 20-byte hardware address, both counter
// blocks and a 64-bit block cut short, then the parsed link and the row filled from it are
// checked.
TEST(ParseLink, IdentityAndCountersWithBoundedCopies) {
    Datagram d;
    ifinfomsg info{};
    info.ifi_index = 12;
    info.ifi_type = ARPHRD_ETHER;
    info.ifi_flags = IFF_UP | IFF_RUNNING;
    d.Add(RTM_NEWLINK, Seq, Port, &info, sizeof(info));
    // The attribute length alone bounds the name, so the parser must stop after five bytes and
    // still give "veth0".
    const char name[] = {'v', 'e', 't', 'h', '0'}; // not NUL-terminated
    d.Attr(IFLA_IFNAME, name, sizeof(name));
    // Twenty bytes with the first ten numbered; the checks below expect only the first eight to be
    // kept.
    const std::uint8_t infiniband[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    d.Attr(IFLA_ADDRESS, infiniband, sizeof(infiniband));
    const std::uint32_t mtu = 9000;
    d.Attr(IFLA_MTU, &mtu, sizeof(mtu));
    // The 32-bit block says rx_bytes is 1; the check on rxBytes shows the 64-bit block takes
    // precedence over it.
    rtnl_link_stats old{};
    old.rx_bytes = 1;
    d.Attr(IFLA_STATS, &old, sizeof(old));
    // A shorter 64-bit block than ours (an older kernel): the rest reads 0.
    rtnl_link_stats64 stats{};
    stats.rx_packets = 10;
    stats.tx_packets = 20;
    stats.rx_bytes = 0x1'0000'0123ULL;
    stats.tx_bytes = 0x5'FFFF'FFFFULL;
    stats.multicast = 3;
    // The length stops at the offset of multicast, so the 3 set just above is never sent and the
    // parser must zero-fill the missing tail.
    d.Attr(IFLA_STATS64, &stats, offsetof(rtnl_link_stats64, multicast));

    LinkMessage link;
    ASSERT_TRUE(ParseLink(d.First(), link));
    EXPECT_EQ(link.index, 12U);
    EXPECT_EQ(link.name, "veth0");
    EXPECT_EQ(link.mtu, 9000U);
    // The 20-byte address is cut to 8 bytes, and address[7] holds the eighth byte, 8.
    EXPECT_EQ(link.addressLength, 8U);
    EXPECT_EQ(link.address[7], 8);
    ASSERT_TRUE(link.hasCounters);
    EXPECT_EQ(link.counters.rxBytes, 0x1'0000'0123ULL); // 64-bit wins over the 32-bit block
    EXPECT_EQ(link.counters.multicast, 0U);             // beyond the kernel's block

    MIB_IFROW row;
    // With false as the last argument, ARPHRD_ETHER maps to IF_TYPE_ETHERNET_CSMACD, as the type
    // check below shows; the speed passes through unchanged.
    FillIdentity(row, link, 1000000000, false);
    FillCounters(row, link.counters);
    EXPECT_EQ(row.dwIndex, 12U);
    EXPECT_EQ(row.dwType, IF_TYPE_ETHERNET_CSMACD);
    EXPECT_EQ(row.dwMtu, 9000U);
    EXPECT_EQ(row.dwSpeed, 1000000000U);
    EXPECT_EQ(row.dwPhysAddrLen, 8U);
    // This status value follows from the IFF_UP | IFF_RUNNING flags set in the header.
    EXPECT_EQ(row.dwOperStatus, 5U);
    EXPECT_EQ(row.dwInOctets, 0x1'0000'0123ULL); // the whole 64 bits
    EXPECT_EQ(row.dwOutOctets, 0x5'FFFF'FFFFULL);
    // The description holds the five name bytes plus the terminator written by FillIdentity.
    EXPECT_EQ(row.dwDescrLen, 6U); // counts the NUL
    EXPECT_STREQ(reinterpret_cast<const char*>(row.bDescr), "veth0");
    EXPECT_EQ(row.wszName[0], u'v');
    // The wide name is terminated right after its five characters.
    EXPECT_EQ(row.wszName[5], u'\0');
}

// Two rejections: a RTM_NEWLINK payload of 4 bytes, too short for ifinfomsg, and a well-formed
// RTM_NEWADDR message, which is not a link at all.
TEST(ParseLink, RejectsOtherMessagesAndShortPayloads) {
    Datagram d;
    const std::uint8_t shortHeader[4] = {};
    d.Add(RTM_NEWLINK, Seq, Port, shortHeader, sizeof(shortHeader));
    LinkMessage link;
    EXPECT_FALSE(ParseLink(d.First(), link));
    Datagram e;
    ifaddrmsg addr{};
    e.Add(RTM_NEWADDR, Seq, Port, &addr, sizeof(addr));
    EXPECT_FALSE(ParseLink(e.First(), link));
}

// The index comes from the if_stats_msg header and the counters come from IFLA_STATS_LINK_64.
TEST(ParseStats, ReadsTheSixtyFourBitBlock) {
    Datagram d;
    if_stats_msg header{};
    header.ifindex = 33;
    d.Add(RTM_NEWSTATS, Seq, Port, &header, sizeof(header));
    rtnl_link_stats64 stats{};
    // This value is above 2^32, so a truncation to 32 bits would show.
    stats.rx_bytes = 0xABCDEF0123ULL;
    stats.tx_bytes = 42;
    d.Attr(IFLA_STATS_LINK_64, &stats, sizeof(stats));
    std::uint32_t index = 0;
    LinkCounters counters;
    ASSERT_TRUE(ParseStats(d.First(), index, counters));
    EXPECT_EQ(index, 33U);
    EXPECT_EQ(counters.rxBytes, 0xABCDEF0123ULL);
    EXPECT_EQ(counters.txBytes, 42U);

    Datagram without; // no counters attribute: not a row
    without.Add(RTM_NEWSTATS, Seq, Port, &header, sizeof(header));
    // Without the 64-bit attribute, ParseStats returns false even though the header is valid.
    EXPECT_FALSE(ParseStats(without.First(), index, counters));
}

// Both IFA_ADDRESS (here a peer) and IFA_LOCAL are present; the row must take IFA_LOCAL.
TEST(ParseAddress, IPv4RowsInThePlatformsByteOrder) {
    Datagram d;
    ifaddrmsg info{};
    info.ifa_family = AF_INET;
    info.ifa_prefixlen = 24;
    info.ifa_index = 3;
    d.Add(RTM_NEWADDR, Seq, Port, &info, sizeof(info));
    const std::uint8_t peer[4] = {10, 9, 9, 9};
    const std::uint8_t local[4] = {192, 168, 7, 1};
    d.Attr(IFA_ADDRESS, peer, sizeof(peer));
    d.Attr(IFA_LOCAL, local, sizeof(local));
    MIB_IPADDRROW row;
    ASSERT_TRUE(ParseAddress(d.First(), row));
    EXPECT_EQ(row.dwIndex, 3U);
    EXPECT_EQ(row.dwAddr, 0x0107A8C0U); // the local address, first octet lowest
    EXPECT_EQ(row.dwMask, 0x00FFFFFFU);

    Datagram v6;
    info.ifa_family = AF_INET6;
    v6.Add(RTM_NEWADDR, Seq, Port, &info, sizeof(info));
    // The same header with AF_INET6 is refused, so only IPv4 addresses become rows.
    EXPECT_FALSE(ParseAddress(v6.First(), row));
}

TEST(ParseDefaultRoute, NextHopsOfUsableDefaultRoutesOfTheMainTable) {
    struct Hop {
        int index;
        unsigned flags;
    };
    // Across the cases, the routing table may come from the header or from RTA_TABLE. Dead and
    // link-down next hops are dropped while onlink ones are kept. A link-down flag on the route
    // itself parses but yields no route, and other tables, a nonzero destination length or an
    // unreachable type are refused.
    const struct {
        const char* what;
        unsigned char family, dstLength, type, table;
        std::uint32_t tableAttr; // 0: none
        int outputIndex;         // 0: no RTA_OIF
        unsigned flags;
        std::vector<Hop> hops; // RTA_MULTIPATH
        bool parsed;
        // Each entry is the family, the interface index and the 600 written below as RTA_PRIORITY.
        std::vector<DefaultRoute> routes;
    } cases[] = {
        {"IPv4", AF_INET, 0, RTN_UNICAST, RT_TABLE_MAIN, 0, 3, 0, {}, true, {{AF_INET, 3, 600}}},
        {"IPv6, table in the attribute",
         AF_INET6,
         0,
         RTN_UNICAST,
         RT_TABLE_UNSPEC,
         RT_TABLE_MAIN,
         4,
         0,
         {},
         true,
         {{AF_INET6, 4, 600}}},
        {"multipath",
         AF_INET,
         0,
         RTN_UNICAST,
         RT_TABLE_MAIN,
         0,
         0,
         0,
         {{5, 0}, {6, RTNH_F_DEAD}, {7, RTNH_F_LINKDOWN}, {8, RTNH_F_ONLINK}},
         true,
         {{AF_INET, 5, 600}, {AF_INET, 8, 600}}},
        {"without carrier",
         AF_INET,
         0,
         RTN_UNICAST,
         RT_TABLE_MAIN,
         0,
         3,
         RTNH_F_LINKDOWN,
         {},
         true,
         {}},
        {"another table", AF_INET, 0, RTN_UNICAST, RT_TABLE_LOCAL, 0, 3, 0, {}, false, {}},
        {"a table above 255", AF_INET, 0, RTN_UNICAST, RT_TABLE_COMPAT, 1000, 3, 0, {}, false, {}},
        {"not a default route", AF_INET, 24, RTN_UNICAST, RT_TABLE_MAIN, 0, 3, 0, {}, false, {}},
        {"unreachable", AF_INET6, 0, RTN_UNREACHABLE, RT_TABLE_MAIN, 0, 1, 0, {}, false, {}},
    };
    for (const auto& c : cases) {
        Datagram d;
        rtmsg info{};
        info.rtm_family = c.family;
        info.rtm_dst_len = c.dstLength;
        info.rtm_type = c.type;
        info.rtm_table = c.table;
        // The "without carrier" case sets RTNH_F_LINKDOWN here, on the route rather than on a next
        // hop.
        info.rtm_flags = c.flags;
        d.Add(RTM_NEWROUTE, Seq, Port, &info, sizeof(info));
        const std::uint32_t metric = 600;
        d.Attr(RTA_PRIORITY, &metric, sizeof(metric));
        // Zero means "no attribute", so RTA_TABLE and RTA_OIF are written only when set.
        if (c.tableAttr)
            d.Attr(RTA_TABLE, &c.tableAttr, sizeof(c.tableAttr));
        if (c.outputIndex)
            d.Attr(RTA_OIF, &c.outputIndex, sizeof(c.outputIndex));
        if (!c.hops.empty()) {
            std::vector<char> hops;
            for (const Hop& h : c.hops) {
                rtnexthop hop{};
                // Each hop is exactly the header with no nested attributes, so the hops sit back
                // to back and rtnh_len is the step a reader takes.
                hop.rtnh_len = sizeof(hop);
                hop.rtnh_flags = static_cast<unsigned char>(h.flags);
                hop.rtnh_ifindex = h.index;
                const auto* bytes = reinterpret_cast<const char*>(&hop);
                hops.insert(hops.end(), bytes, bytes + sizeof(hop));
            }
            d.Attr(RTA_MULTIPATH, hops.data(), hops.size());
        }
        std::vector<DefaultRoute> routes;
        // A fresh vector for each case, so the comparison sees only this message's hops.
        EXPECT_EQ(ParseDefaultRoute(d.First(), routes), c.parsed) << c.what;
        EXPECT_EQ(routes, c.routes) << c.what;
    }
}

TEST(Netlink, DottedOrder) {
    // Dotted order: 9.255.255.255 < 10.0.0.1 < 10.0.0.2 < 192.0.0.0.
    const std::uint32_t a = 0xFFFFFF09U, b = 0x0100000AU, c = 0x0200000AU, e = 0x000000C0U;
    // As raw integers a (0xFFFFFF09) is greater than b (0x0100000A), yet its key must sort first,
    // so the key has to reorder the octets.
    EXPECT_LT(DottedOrderKey(a), DottedOrderKey(b));
    EXPECT_LT(DottedOrderKey(b), DottedOrderKey(c));
    EXPECT_LT(DottedOrderKey(c), DottedOrderKey(e));
}

} // namespace
} // namespace kz::platform::netlink
