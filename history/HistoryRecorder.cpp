#include "HistoryRecorder.h"

#include "EngineKorvaneNetMonitor.h"
#include "TrafficHistory.h"

namespace kz {

THistoryRecorder::THistoryRecorder(const TKorvaneNetMonitor& monitor, TTrafficHistory& history)
    : monitor(monitor), history(history) {}

void THistoryRecorder::Record(const TTrafficSample& sample, std::int32_t chosen) {
    std::uint64_t down = 0;
    std::uint64_t up = 0;
    bool chosenCounted = false;
    for (const TKorvaneTraffic* traffic : monitor.Counted()) {
        down += traffic->DownDelta;
        up += traffic->UpDelta;
        history.Add(traffic->Description, traffic->DownDelta, traffic->UpDelta);
        chosenCounted |= chosen >= 0 && static_cast<std::uint32_t>(chosen) == traffic->Index;
    }
    history.Add(THistorySource::AllName(), down, up);
    // The watched interface's sample is its own reading, or zeros when it
    // was not in this tick's table.
    if (chosen < 0 || chosenCounted)
        return;
    if (const TKorvaneTraffic* watched = monitor.FindTraffic(static_cast<std::uint32_t>(chosen)))
        history.Add(watched->Description, sample.DownDelta, sample.UpDelta);
}

} // namespace kz
