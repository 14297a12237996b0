/*
 * For IPv4 and then IPv6, finds the lowest metric among that family's default routes and keeps
 * every route with that metric, so each next hop of a multipath route counts. Each call replaces
 * both lists, so they describe only the latest routes.
 */
#include "UplinkSelection.h"

#include <sys/socket.h>

namespace kz {

void TUplinkSelection::SetRoutes(const std::vector<platform::DefaultRoute>& routes) {
    uplinks.clear();
    chosen.clear();
    for (const std::uint32_t family : {AF_INET, AF_INET6}) {
        const platform::DefaultRoute* best = nullptr;
        for (const auto& route : routes)
            if (route.family == family && (!best || route.metric < best->metric))
                best = &route;
        if (!best)
            continue;
        for (const auto& route : routes)
            if (route.family == family && route.metric == best->metric) {
                uplinks.push_back(route.index);
                chosen.push_back(route);
            }
    }
    // Sorted and deduplicated because one interface may carry routes of both families or several
    // next hops, and Counts looks indexes up by binary search.
    std::sort(uplinks.begin(), uplinks.end());
    uplinks.erase(std::unique(uplinks.begin(), uplinks.end()), uplinks.end());
}

} // namespace kz
