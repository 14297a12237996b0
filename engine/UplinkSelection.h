#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "NetDataTypes.h"

namespace kz {

// Which interfaces the sum over all interfaces counts, so that every byte
// that leaves or enters the machine is counted once.
//
// A byte crosses several interfaces on its way: a bridge port and the bridge,
// a container's veth and the bridge, a VPN tunnel and its carrier, ppp0 and
// the Ethernet below it; and local connections cross loopback or both ends
// of a veth pair. The one place every byte to and from the outside passes is
// the interface the machine routes it to: the default route. So the sum
// counts, for IPv4 and IPv6 alike, the interfaces of the default route of
// the lowest metric (every next hop of a multipath route). A VPN whose
// tunnel route has a lower metric than the carrier's counts the tunnel
// alone.
//
// Without any default route (a machine without an uplink, a namespace of
// its own) the sum counts every interface except loopback and the ports of
// a bridge or bond, whose bytes the bridge or bond counts again.
class TUplinkSelection {
public:
    // Takes the default routes of the tick.
    void SetRoutes(const std::vector<platform::DefaultRoute>& routes);

    // Whether the sum counts the row's interface.
    bool Counts(const MIB_IFROW& row) const {
        if (!uplinks.empty())
            return std::binary_search(uplinks.begin(), uplinks.end(), row.dwIndex);
        return row.dwType != platform::IF_TYPE_SOFTWARE_LOOPBACK && row.dwMasterIndex == 0;
    }

    // The interfaces of the lowest-metric default routes, ascending; empty
    // when there is no default route.
    const std::vector<std::uint32_t>& Uplinks() const { return uplinks; }
    // The default routes those interfaces were taken from, with their family.
    const std::vector<platform::DefaultRoute>& Chosen() const { return chosen; }

private:
    std::vector<std::uint32_t> uplinks;
    std::vector<platform::DefaultRoute> chosen;
};

} // namespace kz
