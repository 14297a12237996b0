#include "EngineKorvaneNetMonitor.h"

#include <algorithm>
#include <utility>

#include "ApplicationErrors.h"
#include "FreeMemory.h"
#include "NetFunctions.h"
#include "NetworkTables.h"

namespace kz {

TKorvaneNetMonitor::TKorvaneNetMonitor() {
    pollTimer.setInterval(1000);
    // A coarse timer may fire up to 5 % early; the measured interval scales
    // the rates anyway, but ticks a second apart keep the graph even.
    pollTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pollTimer, &QTimer::timeout, &pollTimer, [this] { TimerElapsed(); });
}

TKorvaneNetMonitor::~TKorvaneNetMonitor() {
    pollTimer.stop();
}

void TKorvaneNetMonitor::SetActive(bool value) {
    // Always applied, even when equal: a handler may have cleared Active
    // inside a tick, after which the timer still runs and clearing it again
    // must stop it.
    active = value;
    if (value)
        pollTimer.start();
    else
        pollTimer.stop();
}

TKorvaneTraffic* TKorvaneNetMonitor::FindTraffic(std::uint32_t index) const {
    const auto found = byIndex.find(index);
    return found == byIndex.end() ? nullptr : found->second;
}

void TKorvaneNetMonitor::TimerElapsed() {
    pollTimer.stop();
    try {
        Poll();
    } catch (...) {
        // The timer stays off: ticks stop until Active is set true again.
        ReportCurrentException();
        return;
    }
    pollTimer.start();
}

void TKorvaneNetMonitor::Poll() {
    // The snapshot borrows the storage of the previous tick's (a tick over
    // thousands of rows would otherwise fault in fresh pages every second)
    // and hands it back however the tick ends. A nested Poll from a handler
    // finds no storage to borrow and uses its own.
    TMIBIfArray rows;
    rows.swap(snapshot);
    rows.clear();
    struct GiveBack {
        TMIBIfArray& rows;
        TMIBIfArray& keeper;
        ~GiveBack() {
            rows.clear();
            if (rows.capacity() > keeper.capacity())
                keeper.swap(rows);
        }
    } giveBack{rows, snapshot};

    struct Depth {
        int& depth;
        ~Depth() { --depth; }
    } nested{++depth};

    GetMibIfArray(rows);
    TTrafficSample result{};
    if (rows.empty())
        return;
    ++ticks;
    // The deltas of this tick cover the time since the counters were last
    // read (a refused table leaves them unread, so the next tick spans both).
    const std::uint64_t interval = MeasureInterval();
    // Routes that cannot be read leave none: every interface but loopback
    // and the ports of bridges and bonds is summed.
    platform::GetDefaultRoutes(routes);
    uplinks.SetRoutes(routes);

    // Rows come in the same order tick after tick: the counter met at the
    // same position last tick is tried before the index map. The position
    // keeps the index beside the counter, so that a match reads no counter.
    // The list only grows: a Poll nested in a handler never shortens it
    // under this loop.
    if (lastOrder.size() < rows.size())
        lastOrder.resize(rows.size(), Seen{0, nullptr});
    std::size_t position = 0;
    bool summing = false;
    if (depth == 1)
        counted.clear();
    for (const MIB_IFROW& row : rows) {
        Seen& seen = lastOrder[position++];
        if (!seen.traffic || seen.index != row.dwIndex)
            seen = Seen{row.dwIndex, FindTraffic(row.dwIndex)};
        TKorvaneTraffic* traffic = seen.traffic;
        if (traffic) {
            traffic->LastSeen = ticks;
            if (row.dwIdentity != traffic->Identity) {
                traffic->FollowIdentity(row);
                if (OnInterfaceChange)
                    OnInterfaceChange(traffic);
            }
            const bool recreated = row.dwInstance != traffic->Instance;
            traffic->Instance = row.dwInstance;
            traffic->TakeReading(row.dwInOctets, row.dwOutOctets, row.dwSpeed, sample, recreated);
            // Read on every row: a handler may change the choice mid-tick.
            // (seen is not read again: a Poll nested in a handler may have
            // moved the list.)
            const std::int32_t chosen = ChosenInterface();
            if (chosen >= 0 && static_cast<std::uint32_t>(chosen) == row.dwIndex) {
                result = sample;
                summing = false;
            }
            // Each byte once: the uplinks, or without any, every interface
            // but loopback and the ports of bridges and bonds.
            const bool counts = uplinks.Counts(row);
            if (chosen == -1 && counts)
                AccumulateSample(result, summing);
            if (counts && depth == 1)
                counted.push_back(traffic);
        } else {
            // The list owns the counter before the index refers to it, so a
            // counter already announced to OnNewInterface is never freed.
            traffics.reserve(traffics.size() + 1);
            traffics.push_back(std::make_unique<TKorvaneTraffic>(row, OnNewInterface));
            traffics.back()->LastSeen = ticks;
            byIndex.emplace(row.dwIndex, traffics.back().get());
        }
    }
    FollowAddresses();
    // Counters are dropped only by the outermost tick: a nested one must not
    // free a counter that the loop above still holds.
    if (depth == 1 && traffics.size() > rows.size())
        DropAbsent();
    result.IntervalMs = interval;
    if (OnUpdate)
        OnUpdate(result);
}

void TKorvaneNetMonitor::DropAbsent() {
    const std::int32_t chosen = ChosenInterface();
    const auto gone = [&](const TKorvaneTraffic* traffic) {
        return ticks - traffic->LastSeen >= AbsentTicksDropped &&
               !(chosen >= 0 && static_cast<std::uint32_t>(chosen) == traffic->Index);
    };
    std::vector<TKorvaneTraffic*> dropped;
    for (const auto& traffic : traffics)
        if (gone(traffic.get()))
            dropped.push_back(traffic.get());
    if (dropped.empty())
        return;
    // Announced first, so that no list refers to a counter once it is freed.
    for (TKorvaneTraffic* traffic : dropped) {
        if (OnInterfaceGone)
            OnInterfaceGone(traffic);
        byIndex.erase(traffic->Index);
    }
    std::sort(dropped.begin(), dropped.end());
    const auto isDropped = [&](const TKorvaneTraffic* traffic) {
        return std::binary_search(dropped.begin(), dropped.end(), traffic);
    };
    for (Seen& seen : lastOrder)
        if (seen.traffic && isDropped(seen.traffic))
            seen = Seen{0, nullptr};
    std::erase_if(traffics, [&](const auto& traffic) { return isDropped(traffic.get()); });
    // Interfaces go in crowds on a container host: what their counters, rows
    // and list entries held goes back to the system, so that the memory
    // stays that of the interfaces present.
    platform::ReturnFreeMemory();
}

void TKorvaneNetMonitor::FollowAddresses() {
    addressSnapshot.clear();
    GetMibIPAddrArray(addressSnapshot);
    if (addressSnapshot.size() == lastAddresses.size() &&
        std::equal(addressSnapshot.begin(), addressSnapshot.end(), lastAddresses.begin(),
                   [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
                       return a.dwAddr == b.dwAddr && a.dwIndex == b.dwIndex;
                   }))
        return;
    lastAddresses.assign(addressSnapshot.begin(), addressSnapshot.end());
    // The first address of each interface in the table's (ascending) order.
    std::unordered_map<std::uint32_t, std::uint32_t> first;
    for (const MIB_IPADDRROW& row : lastAddresses)
        first.emplace(row.dwIndex, row.dwAddr);
    std::vector<TKorvaneTraffic*> changed;
    for (const auto& traffic : traffics) {
        const auto found = first.find(traffic->Index);
        const QString text = found == first.end() ? QString() : IPAddrToText(found->second);
        if (text == traffic->IPAddress)
            continue;
        traffic->IPAddress = text;
        changed.push_back(traffic.get());
    }
    // Announced after the walk: a handler may add counters to the list.
    if (OnInterfaceChange)
        for (TKorvaneTraffic* traffic : changed)
            OnInterfaceChange(traffic);
}

std::uint64_t TKorvaneNetMonitor::MeasureInterval() {
    const auto now = Clock();
    const auto previous = std::exchange(lastReading, now);
    if (!previous)
        return 0;
    const auto elapsed = std::chrono::round<std::chrono::milliseconds>(now - *previous).count();
    return elapsed < 1 ? 1 : static_cast<std::uint64_t>(elapsed);
}

void TKorvaneNetMonitor::AccumulateSample(TTrafficSample& result, bool& summing) const {
    // Every field but the deltas and Speed is 0 in a sum. Cleared once, when
    // the sum starts (a whole copy of a chosen sample may precede it if a
    // handler changed the choice mid-tick); then only the deltas change.
    if (!summing) {
        const TTrafficSample kept = result;
        result = TTrafficSample{};
        result.DownDelta = kept.DownDelta;
        result.UpDelta = kept.UpDelta;
        result.Speed = kept.Speed;
        summing = true;
    }
    result.DownDelta += sample.DownDelta;
    result.UpDelta += sample.UpDelta;
}

} // namespace kz
