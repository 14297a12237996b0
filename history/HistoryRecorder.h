#pragma once

#include <cstdint>

#include "EngineKorvaneTraffic.h"

namespace kz {

class TKorvaneNetMonitor;
class TTrafficHistory;

// Adds each tick of the monitor to the traffic history: the sum over all
// interfaces (as "all"), each interface that sum counts, and the interface
// being watched, each by its kernel name. Other interfaces (a container's
// veth that lives for a minute) are not recorded. The deltas are the
// counters' own, so a counter reset adds what the counter says and nothing
// more.
class THistoryRecorder {
public:
    THistoryRecorder(const TKorvaneNetMonitor& monitor, TTrafficHistory& history);

    // Called with each sample the monitor delivers and the interface it was
    // taken for (the settings' choice: -1 the sum, else an interface index).
    void Record(const TTrafficSample& sample, std::int32_t chosen);

private:
    const TKorvaneNetMonitor& monitor;
    TTrafficHistory& history;
};

} // namespace kz
