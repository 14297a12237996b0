/*
 * Adds up, tick by tick, the byte deltas of the interfaces the monitor counts, both per interface
 * description and in one total. It also records which interfaces the chosen default routes use.
 * AppendFamilies turns this into two counter families, with the "all" sample first, and an info
 * family listing the uplinks.
 */
#include "InterfaceCounters.h"

#include <algorithm>

#include <sys/socket.h>

#include "EngineKorvaneNetMonitor.h"

namespace kz::exporter {

void TInterfaceCounters::AddTick(const TKorvaneNetMonitor& monitor) {
    for (const TKorvaneTraffic* traffic : monitor.Counted()) {
        // Keyed by description text, so interfaces with the same description share one total;
        // operator[] starts a new name at zero.
        TTotals& totals = perInterface[traffic->Description.toStdString()];
        totals.Down += traffic->DownDelta;
        totals.Up += traffic->UpDelta;
        all.Down += traffic->DownDelta;
        all.Up += traffic->UpDelta;
    }
    // Uplinks are replaced, not accumulated: they describe the last tick only.
    uplinks.clear();
    for (const auto& route : monitor.Uplinks().Chosen()) {
        const TKorvaneTraffic* traffic = monitor.FindTraffic(route.index);
        // A route whose interface index the monitor does not know is left out.
        if (!traffic)
            continue;
        uplinks.emplace_back(traffic->Description.toStdString(),
                             route.family == AF_INET6 ? "inet6" : "inet");
    }
    // Sorting keeps the label order stable across scrapes, and unique drops repeats from several
    // next hops on one interface.
    std::sort(uplinks.begin(), uplinks.end());
    uplinks.erase(std::unique(uplinks.begin(), uplinks.end()), uplinks.end());
}

void TInterfaceCounters::AppendFamilies(std::vector<TMetricFamily>& families) const {
    TMetricFamily receive{"korvane_zivav_receive_bytes",
                          "Bytes received through the interfaces the sum counts (the default "
                          "routes' interfaces; interface=\"all\" is their sum, each byte once).",
                          "bytes",
                          TMetricType::Counter,
                          {}};
    TMetricFamily transmit{"korvane_zivav_transmit_bytes",
                           "Bytes sent through the interfaces the sum counts (the default "
                           "routes' interfaces; interface=\"all\" is their sum, each byte once).",
                           "bytes",
                           TMetricType::Counter,
                           {}};
    receive.Samples.reserve(perInterface.size() + 1);
    transmit.Samples.reserve(perInterface.size() + 1);
    // The sum comes first, then the interfaces in the map's name order.
    receive.Samples.push_back({{{"interface", AllName}}, all.Down});
    transmit.Samples.push_back({{{"interface", AllName}}, all.Up});
    for (const auto& [name, totals] : perInterface) {
        receive.Samples.push_back({{{"interface", name}}, totals.Down});
        transmit.Samples.push_back({{{"interface", name}}, totals.Up});
    }
    TMetricFamily info{"korvane_zivav_uplink",
                       "The interfaces of the default routes that the sum follows now.",
                       "",
                       TMetricType::Info,
                       {}};
    // Each uplink becomes an info sample of value 1 labelled with its interface and family. With
    // no default route, the family still writes HELP and TYPE but has no samples.
    for (const auto& [name, family] : uplinks)
        info.Samples.push_back({{{"interface", name}, {"family", family}}, 1});
    families.push_back(std::move(receive));
    families.push_back(std::move(transmit));
    families.push_back(std::move(info));
}

} // namespace kz::exporter
