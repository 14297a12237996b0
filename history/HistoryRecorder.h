#pragma once

#include <cstdint>
#include <unordered_map>

#include <QString>

#include "EngineKorvaneTraffic.h"

namespace kz {

class TKorvaneNetMonitor;
class TTrafficHistory;

// Adds each tick of the monitor to the traffic history: the sum over all
// interfaces (as "all"), each interface that sum counts, and the interface
// being watched, each by its kernel name. Other interfaces are not recorded.
// The deltas are the counters' own, so a counter reset adds what the
// counter says and nothing more.
//
// The sum counts every byte at once. An interface of its own gets rows only
// once it has lived a while: one met at the first tick, or one seen in
// SettledTicks ticks (five minutes at one a second). Until then its bytes
// are held here and added, all at once, when it settles; one that goes
// before (a container's veth that lives for a minute) leaves no name in the
// history, while its bytes are in the sum. With no default route the sum
// counts every interface, and container churn would otherwise leave
// thousands of names behind. The watched interface is recorded from its
// first tick: the user asked for it.
class THistoryRecorder {
public:
    static constexpr int SettledTicks = 300;

    THistoryRecorder(const TKorvaneNetMonitor& monitor, TTrafficHistory& history);

    // Called with each sample the monitor delivers and the interface it was
    // taken for (the settings' choice: -1 the sum, else an interface index).
    void Record(const TTrafficSample& sample, std::int32_t chosen);

private:
    // An interface the sum counts, by kernel index.
    struct TSeen {
        QString Name;
        int Ticks = 0;
        bool Settled = false;
        // Bytes of the ticks before it settled.
        std::uint64_t Down = 0;
        std::uint64_t Up = 0;
    };
    void Forget();

    const TKorvaneNetMonitor& monitor;
    TTrafficHistory& history;
    std::unordered_map<std::uint32_t, TSeen> seen;
    bool first = true;
    std::uint64_t tick = 0;
};

} // namespace kz
