#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Exposition.h"

namespace kz {
class TKorvaneNetMonitor;
}

namespace kz::exporter {

// The bytes received and sent through the interfaces that the monitor's sum
// counts, added up tick by tick from the monitor's deltas since the exporter
// started: per interface name and for the sum ("all"). The deltas already
// take a counter that went down or an interface index given to a new
// interface into account, so these totals only ever grow; keyed by name, an
// interface that was removed and made again continues its own totals.
class TInterfaceCounters {
public:
    // Adds the deltas of the monitor's last tick (call it from OnUpdate).
    void AddTick(const TKorvaneNetMonitor& monitor);

    // The receive and transmit counters and the uplink info, as families.
    void AppendFamilies(std::vector<TMetricFamily>& families) const;

    struct TTotals {
        std::uint64_t Down = 0;
        std::uint64_t Up = 0;
    };
    const TTotals& All() const { return all; }
    // Per interface name, ascending.
    const std::map<std::string, TTotals>& PerInterface() const { return perInterface; }

    static constexpr const char* AllName = "all";

private:
    TTotals all;
    std::map<std::string, TTotals> perInterface;
    // The interfaces of the default routes the sum follows, with "inet" or
    // "inet6", as of the last tick.
    std::vector<std::pair<std::string, std::string>> uplinks;
};

} // namespace kz::exporter
