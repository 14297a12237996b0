#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QTimer>

#include "EngineKorvaneTraffic.h"
#include "UplinkSelection.h"

namespace kz {

// Called once per tick with the tick's sample (the receiver copies it).
using TTrafficSampleEvent = std::function<void(const TTrafficSample& sample)>;
// The monotonic clock that measures each tick's interval.
using TMonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
// The interface index to watch: -1 sums all, below -1 chooses none.
using TChosenInterface = std::function<std::int32_t()>;

// The engine's clock: once a second it snapshots the interface table, keeps
// one counter per interface index and delivers one sample, for the interface
// chosen in the settings or summed over all.
class TKorvaneNetMonitor {
public:
    TKorvaneNetMonitor();
    ~TKorvaneNetMonitor();
    TKorvaneNetMonitor(const TKorvaneNetMonitor&) = delete;
    TKorvaneNetMonitor& operator=(const TKorvaneNetMonitor&) = delete;

    bool Active() const { return active; }
    // Switches the one-second timer on (first tick one second later) or off.
    void SetActive(bool value);

    // The counter with that interface index, or nullptr.
    TKorvaneTraffic* FindTraffic(std::uint32_t index) const;
    // Every counter, in the order of first sight.
    const std::vector<std::unique_ptr<TKorvaneTraffic>>& Traffics() const { return traffics; }

    TTrafficEvent OnNewInterface;
    TTrafficSampleEvent OnUpdate;
    // A counter's description, physical address, type or IPv4 address
    // changed (a rename, an address that came or went).
    TTrafficEvent OnInterfaceChange;
    // A counter is about to be dropped: its interface has been absent for
    // AbsentTicksDropped ticks and it is not the chosen interface.
    TTrafficEvent OnInterfaceGone;
    static constexpr std::uint64_t AbsentTicksDropped = 60;
    // steady_clock unless a test scripts the time.
    TMonotonicClock Clock = [] { return std::chrono::steady_clock::now(); };
    // Asked at every tick; every interface is summed unless the owner (the
    // meter, from its settings) says otherwise.
    TChosenInterface ChosenInterface = [] { return std::int32_t{-1}; };

    // One tick; tests call it directly instead of waiting for the timer.
    void Poll();
    // The timer's event: timer off, Poll, timer on again.
    void TimerElapsed();

    QTimer& PollTimer() { return pollTimer; }
    // What the sum over all interfaces counts, as of the last tick.
    const TUplinkSelection& Uplinks() const { return uplinks; }
    // The counters that the sum over all interfaces took in the last tick,
    // whichever interface is chosen: their deltas make that sum.
    const std::vector<TKorvaneTraffic*>& Counted() const { return counted; }

private:
    // Adds the last reading's deltas into the summed sample; summing says
    // whether result already is a sum (its other fields cleared).
    void AccumulateSample(TTrafficSample& result, bool& summing) const;
    // Drops the counters absent for AbsentTicksDropped ticks, but the chosen.
    void DropAbsent();
    // Takes each counter's IPv4 address again when the address table changed.
    void FollowAddresses();
    // Milliseconds since the previous reading of the counters (at least 1),
    // 0 for the first; now becomes the previous reading.
    std::uint64_t MeasureInterval();

    std::vector<std::unique_ptr<TKorvaneTraffic>> traffics;
    // Interface index -> counter in traffics, so that a tick costs time in
    // proportion to the rows. Holds exactly the counters of traffics.
    std::unordered_map<std::uint32_t, TKorvaneTraffic*> byIndex;
    QTimer pollTimer;
    bool active = false;
    TTrafficSample sample{};
    TUplinkSelection uplinks;
    std::vector<TKorvaneTraffic*> counted;
    // Ticks that read the table; Poll calls running (one unless nested).
    std::uint64_t ticks = 0;
    int depth = 0;
    // The address table as of the last tick that compared it.
    TMibIPAddrArray addressSnapshot;
    std::vector<MIB_IPADDRROW> lastAddresses;
    // The default routes of the tick; kept only so that its storage is reused.
    std::vector<platform::DefaultRoute> routes;
    // When the counters were last read; none before the first reading.
    std::optional<std::chrono::steady_clock::time_point> lastReading;
    // The index and counter (or nullptr) of each row position in the
    // previous tick. A counter, once found for an index, stays its counter.
    struct Seen {
        std::uint32_t index;
        TKorvaneTraffic* traffic;
    };
    std::vector<Seen> lastOrder;
    // The tick's interface-table snapshot. Emptied at the start of every tick;
    // kept between ticks only so that its storage is reused.
    TMIBIfArray snapshot;
};

} // namespace kz
