// Which interfaces the sum over all interfaces counts, for layouts of default
// routes and interfaces: each rule at its several values. One selection is
// fed every layout in turn, as the monitor feeds it tick after tick, so that
// anything kept from the layout before shows in the next.

#include <cstdint>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "ScriptedTables.h"
#include "UplinkSelection.h"

namespace kz {
namespace {

using platform::DefaultRoute;

// The machine's interfaces: loopback, Ethernet, wireless, a tunnel, a bridge
// with one port, a veth end, a bond with one port.
std::vector<MIB_IFROW> Interfaces() {
    const struct {
        std::uint32_t index, type, master;
    } kinds[] = {
        {1, platform::IF_TYPE_SOFTWARE_LOOPBACK, 0}, {2, platform::IF_TYPE_ETHERNET_CSMACD, 0},
        {3, platform::IF_TYPE_IEEE80211, 0},         {4, platform::IF_TYPE_TUNNEL, 0},
        {5, platform::IF_TYPE_ETHERNET_CSMACD, 0},   {6, platform::IF_TYPE_ETHERNET_CSMACD, 5},
        {7, platform::IF_TYPE_ETHERNET_CSMACD, 0},   {8, platform::IF_TYPE_ETHERNET_CSMACD, 0},
        {9, platform::IF_TYPE_ETHERNET_CSMACD, 8},
    };
    std::vector<MIB_IFROW> rows;
    for (const auto& k : kinds) {
        rows.push_back(test::MakeRow(k.index, 0, 0, "if", k.type));
        rows.back().dwMasterIndex = k.master;
    }
    return rows;
}

TEST(UplinkSelection, LayoutsOfRoutesAndInterfaces) {
    constexpr std::uint32_t Highest = 0xFFFFFFFF;
    const struct {
        const char* what;
        std::vector<DefaultRoute> routes;
        std::vector<std::uint32_t> uplinks; // also what the sum counts
    } cases[] = {
        // No default route: everything but loopback and ports.
        {"no default route", {}, {}},
        // One family.
        {"IPv4 on Ethernet", {{AF_INET, 2, 100}}, {2}},
        {"IPv6 alone, on the tunnel", {{AF_INET6, 4, 1024}}, {4}},
        {"metric 0", {{AF_INET, 3, 0}}, {3}},
        {"the highest metric, alone", {{AF_INET, 3, Highest}}, {3}},
        // Metrics within a family.
        {"lower metric listed second", {{AF_INET, 2, 600}, {AF_INET, 4, 50}}, {4}},
        {"lower metric listed first", {{AF_INET, 4, 50}, {AF_INET, 2, 600}}, {4}},
        {"metric 0 beside the highest", {{AF_INET, 2, Highest}, {AF_INET, 3, 0}}, {3}},
        {"three metrics, the middle one lowest",
         {{AF_INET, 2, 300}, {AF_INET, 3, 100}, {AF_INET, 4, 200}},
         {3}},
        // Next hops of one metric: every one, in any order.
        {"two next hops", {{AF_INET, 2, 100}, {AF_INET, 3, 100}}, {2, 3}},
        {"three next hops, descending indexes",
         {{AF_INET, 9, 100}, {AF_INET, 4, 100}, {AF_INET, 2, 100}},
         {2, 4, 9}},
        {"next hops of the lowest metric among others",
         {{AF_INET, 7, 20}, {AF_INET, 2, 10}, {AF_INET, 3, 20}, {AF_INET, 5, 10}},
         {2, 5}},
        {"one interface twice", {{AF_INET, 3, 100}, {AF_INET, 3, 100}}, {3}},
        // Families each choose their own.
        {"IPv4 and IPv6 on two", {{AF_INET, 2, 100}, {AF_INET6, 3, 1024}}, {2, 3}},
        {"IPv6 on a lower index than IPv4", {{AF_INET, 7, 100}, {AF_INET6, 2, 100}}, {2, 7}},
        {"both families on one", {{AF_INET, 2, 100}, {AF_INET6, 2, 100}}, {2}},
        {"the other family's route at this family's metric is not a next hop",
         {{AF_INET, 2, 100}, {AF_INET6, 3, 100}, {AF_INET6, 4, 50}},
         {2, 4}},
        {"IPv6 metrics lower than every IPv4 one",
         {{AF_INET, 7, 600}, {AF_INET, 2, 100}, {AF_INET6, 3, 1}, {AF_INET6, 4, 2}},
         {2, 3}},
        {"a route of another family is no default route",
         {{AF_INET, 2, 100}, {AF_UNSPEC, 3, 100}},
         {2}},
        {"only routes of another family", {{AF_UNSPEC, 3, 100}}, {}},
        // What the route names is counted, whatever it is.
        {"on the bridge", {{AF_INET, 5, 0}}, {5}},
        {"on a bridge's port", {{AF_INET, 6, 0}}, {6}},
        {"on loopback", {{AF_INET, 1, 0}}, {1}},
        {"on an interface not in the table", {{AF_INET, 42, 0}}, {42}},
        {"no default route again", {}, {}},
    };
    const std::vector<MIB_IFROW> rows = Interfaces();
    // Without a default route: every interface but loopback (1) and the
    // ports of the bridge (6) and the bond (9).
    const std::vector<std::uint32_t> withoutRoute = {2, 3, 4, 5, 7, 8};
    TUplinkSelection selection;
    for (const auto& c : cases) {
        selection.SetRoutes(c.routes);
        EXPECT_EQ(selection.Uplinks(), c.uplinks) << c.what;
        const std::vector<std::uint32_t>& expected = c.uplinks.empty() ? withoutRoute : c.uplinks;
        std::vector<std::uint32_t> counted;
        for (const MIB_IFROW& row : rows)
            if (selection.Counts(row))
                counted.push_back(row.dwIndex);
        std::vector<std::uint32_t> present;
        for (const std::uint32_t index : expected)
            if (index <= rows.size())
                present.push_back(index);
        EXPECT_EQ(counted, present) << c.what;
    }
}

} // namespace
} // namespace kz
