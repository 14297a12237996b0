// The default-route parser and the uplink choice made of what it finds. The
// input is a run of RTM_NEWROUTE payloads (the rtmsg header and its
// attributes), each after its length as two little-endian bytes; the netlink
// header in front of each is made here, so that every mutation reaches the
// route's own bytes. The choice is checked against the rule it follows: for
// each family, the interfaces of the routes of the lowest metric.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <sys/socket.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include "NetlinkMessages.h"
#include "UplinkSelection.h"

using namespace kz;
using platform::DefaultRoute;

namespace {

std::vector<std::uint32_t> Expected(const std::vector<DefaultRoute>& routes) {
    std::set<std::uint32_t> chosen;
    for (const std::uint32_t family : {AF_INET, AF_INET6}) {
        bool any = false;
        std::uint32_t lowest = 0;
        for (const DefaultRoute& r : routes)
            if (r.family == family && (!any || r.metric < lowest)) {
                lowest = r.metric;
                any = true;
            }
        for (const DefaultRoute& r : routes)
            if (any && r.family == family && r.metric == lowest)
                chosen.insert(r.index);
    }
    return {chosen.begin(), chosen.end()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<DefaultRoute> routes;
    std::size_t at = 0;
    while (size - at >= 2) {
        const std::size_t length =
            std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        at += 2;
        // Exactly the message's size, so that a read past it is caught.
        std::vector<char> message(NLMSG_HDRLEN + length);
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(message.size());
        header.nlmsg_type = RTM_NEWROUTE;
        std::memcpy(message.data(), &header, sizeof(header));
        std::memcpy(message.data() + NLMSG_HDRLEN, data + at, length);
        at += length;
        const std::size_t before = routes.size();
        const bool parsed = platform::netlink::ParseDefaultRoute(
            *reinterpret_cast<const nlmsghdr*>(message.data()), routes);
        if (!parsed && routes.size() != before)
            __builtin_trap(); // a refused message added routes
    }
    for (const DefaultRoute& r : routes)
        if ((r.family != AF_INET && r.family != AF_INET6) || r.index == 0)
            __builtin_trap(); // no interface has index 0
    TUplinkSelection selection;
    selection.SetRoutes(routes);
    if (selection.Uplinks() != Expected(routes))
        __builtin_trap();
    MIB_IFROW row{};
    for (const DefaultRoute& r : routes) {
        row.dwIndex = r.index;
        if (selection.Counts(row) !=
            std::binary_search(selection.Uplinks().begin(), selection.Uplinks().end(), r.index))
            __builtin_trap();
    }
    return 0;
}
