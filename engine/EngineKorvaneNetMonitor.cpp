#include "EngineKorvaneNetMonitor.h"

#include "ApplicationErrors.h"
#include "EngineKorvaneConfigurator.h"
#include "NetFunctions.h"

namespace kz {

namespace {

// The interface chosen in the settings: -1 sums all, below -1 chooses none.
// Without a settings store (a tool run) every interface is summed.
std::int32_t ChosenInterface() {
    return Configurator ? Configurator->Settings.InterfaceIndex : -1;
}

} // namespace

TKorvaneNetMonitor::TKorvaneNetMonitor() {
    pollTimer.setInterval(1000);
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

    GetMibIfArray(rows);
    TTrafficSample result{};
    if (rows.empty())
        return;

    // Rows come in the same order tick after tick: the counter met at the
    // same position last tick is tried before the index map. The position
    // keeps the index beside the counter, so that a match reads no counter.
    // The list only grows: a Poll nested in a handler never shortens it
    // under this loop.
    if (lastOrder.size() < rows.size())
        lastOrder.resize(rows.size(), Seen{0, nullptr});
    std::size_t position = 0;
    for (const MIB_IFROW& row : rows) {
        Seen& seen = lastOrder[position++];
        if (!seen.traffic || seen.index != row.dwIndex)
            seen = Seen{row.dwIndex, FindTraffic(row.dwIndex)};
        TKorvaneTraffic* traffic = seen.traffic;
        if (traffic) {
            traffic->TakeReading(row.dwInOctets, row.dwOutOctets, row.dwSpeed, sample);
            // Read on every row: a handler may change the choice mid-tick.
            const std::int32_t chosen = ChosenInterface();
            if (chosen >= 0 && static_cast<std::uint32_t>(chosen) == seen.index)
                result = sample;
            // Linux counts every local connection on the loopback interface;
            // summing it would show local traffic as download and upload.
            if (chosen == -1 && row.dwType != platform::IF_TYPE_SOFTWARE_LOOPBACK)
                AccumulateSample(result);
        } else {
            // The list owns the counter before the index refers to it, so a
            // counter already announced to OnNewInterface is never freed.
            traffics.reserve(traffics.size() + 1);
            traffics.push_back(std::make_unique<TKorvaneTraffic>(row, OnNewInterface));
            byIndex.emplace(row.dwIndex, traffics.back().get());
        }
    }
    if (OnUpdate)
        OnUpdate(result);
}

void TKorvaneNetMonitor::AccumulateSample(TTrafficSample& result) const {
    const std::uint32_t down = result.DownDelta + sample.DownDelta;
    const std::uint32_t up = result.UpDelta + sample.UpDelta;
    const std::uint32_t speed = result.Speed;
    result = TTrafficSample{};
    result.DownDelta = down;
    result.UpDelta = up;
    result.Speed = speed;
}

} // namespace kz
