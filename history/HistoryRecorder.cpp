#include "HistoryRecorder.h"

#include <iterator>

#include "EngineKorvaneNetMonitor.h"
#include "TrafficHistory.h"

namespace kz {

THistoryRecorder::THistoryRecorder(const TKorvaneNetMonitor& monitor, TTrafficHistory& history)
    : monitor(monitor), history(history) {}

void THistoryRecorder::Record(const TTrafficSample& sample, std::int32_t chosen) {
    std::uint64_t down = 0;
    std::uint64_t up = 0;
    bool chosenCounted = false;
    if (first) {
        // What is there when the meter starts has lived a while already.
        for (const auto& traffic : monitor.Traffics())
            seen[traffic->Index] = TSeen{traffic->Description, 0, true, 0, 0};
        first = false;
    }
    for (const TKorvaneTraffic* traffic : monitor.Counted()) {
        down += traffic->DownDelta;
        up += traffic->UpDelta;
        const bool watched = chosen >= 0 && static_cast<std::uint32_t>(chosen) == traffic->Index;
        chosenCounted |= watched;
        TSeen& entry = seen[traffic->Index];
        if (entry.Name != traffic->Description) // new, or the index taken by another
            entry = TSeen{traffic->Description, 0, false, 0, 0};
        ++entry.Ticks;
        if (!entry.Settled && (watched || entry.Ticks >= SettledTicks)) {
            entry.Settled = true;
            history.Add(entry.Name, TTrafficHistory::AddSaturated(entry.Down, traffic->DownDelta),
                        TTrafficHistory::AddSaturated(entry.Up, traffic->UpDelta));
        } else if (entry.Settled) {
            history.Add(entry.Name, traffic->DownDelta, traffic->UpDelta);
        } else {
            entry.Down = TTrafficHistory::AddSaturated(entry.Down, traffic->DownDelta);
            entry.Up = TTrafficHistory::AddSaturated(entry.Up, traffic->UpDelta);
        }
    }
    history.Add(THistorySource::AllName(), down, up);
    if (++tick % 64 == 0)
        Forget();
    // The watched interface's sample is its own reading, or zeros when it
    // was not in this tick's table.
    if (chosen < 0 || chosenCounted)
        return;
    if (const TKorvaneTraffic* watched = monitor.FindTraffic(static_cast<std::uint32_t>(chosen)))
        history.Add(watched->Description, sample.DownDelta, sample.UpDelta);
}

void THistoryRecorder::Forget() {
    // Interfaces gone from the table: an unsettled one's held bytes go
    // with it (the sum has them). Asked every minute or so, not every tick.
    for (auto it = seen.begin(); it != seen.end();) {
        const TKorvaneTraffic* traffic = monitor.FindTraffic(it->first);
        if (!traffic || traffic->Description != it->second.Name)
            it = seen.erase(it);
        else
            it = std::next(it);
    }
}

} // namespace kz
