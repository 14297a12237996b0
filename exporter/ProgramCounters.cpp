/*
 * Keeps per-program byte counts over a sliding hour and decides which programs get series of their
 * own. AddTick moves to the next bucket every TicksPerBucket ticks, adds each row's bytes to the
 * current bucket, ranks again, then credits the tick's bytes to the program's own totals or to
 * "other" by the new ranking. Counters and AppendFamilies only read that state.
 */
#include "ProgramCounters.h"

#include <algorithm>

namespace kz::exporter {

void TProgramCounters::NextBucket() {
    // After the step, bucket points at the oldest minute, the one about to be reused.
    bucket = (bucket + 1) % Buckets;
    for (auto it = programs.begin(); it != programs.end();) {
        TProgram& program = it->second;
        // HourTotal is the sum of Hour, so the bucket's old bytes are subtracted before it is
        // cleared.
        program.HourTotal -= program.Hour[bucket];
        program.Hour[bucket] = 0;
        // A program that moved nothing for an hour is forgotten with its
        // totals. (Were it to come back, its counters start again from zero,
        // which Prometheus takes as a counter reset.)
        if (program.HourTotal == 0 && !program.IsShown && !program.Always)
            it = programs.erase(it);
        else
            ++it;
    }
}

void TProgramCounters::ChooseShown() {
    std::vector<std::pair<const std::string*, TProgram*>> ranked;
    ranked.reserve(programs.size());
    for (auto& [key, program] : programs) {
        // Every program loses its place first; only the fixed rows keep one without ranking, and a
        // program with no bytes this hour is never ranked.
        program.IsShown = program.Always;
        if (!program.Always && program.HourTotal > 0)
            ranked.emplace_back(&key, &program);
    }
    // Ties go to the smaller key, so the order does not depend on the unordered map's iteration.
    const auto larger = [](const auto& a, const auto& b) {
        if (a.second->HourTotal != b.second->HourTotal)
            return a.second->HourTotal > b.second->HourTotal;
        return *a.first < *b.first;
    };
    // With 5 candidates all 5 are shown; with 30, the top 20.
    const std::size_t count = std::min(Shown, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(count),
                      ranked.end(), larger);
    for (std::size_t i = 0; i < count; ++i)
        ranked[i].second->IsShown = true;
}

void TProgramCounters::AddTick(const TProgramTick& tick) {
    // ticksInBucket starts at 0, so ticks 1 to 60 fill bucket 0, and the 61st tick opens bucket 1
    // as its first.
    if (++ticksInBucket > TicksPerBucket) {
        ticksInBucket = 1;
        NextBucket();
    }
    for (const TProgramUse& use : tick.Rows) {
        // operator[] creates the entry for a new key; Always is set again from the row's kind on
        // each tick.
        TProgram& program = programs[use.Key];
        program.Always =
            use.Kind == TProgramKind::Unattributed || use.Kind == TProgramKind::OtherUsers;
        const std::uint64_t bytes = use.DownBytes + use.UpBytes;
        program.Hour[bucket] += bytes;
        program.HourTotal += bytes;
    }
    // The ranking comes before crediting, so this tick's bytes follow the program's place after
    // the tick.
    ChooseShown();
    for (const TProgramUse& use : tick.Rows) {
        TProgram& program = programs[use.Key];
        TTotals& into = program.IsShown ? program.Exported : other;
        into.Down += use.DownBytes;
        into.Up += use.UpBytes;
    }
}

std::vector<std::pair<std::string, TProgramCounters::TTotals>> TProgramCounters::Counters() const {
    std::vector<std::pair<std::string, TTotals>> counters;
    for (const auto& [key, program] : programs)
        if (program.IsShown)
            counters.emplace_back(key, program.Exported);
    std::sort(counters.begin(), counters.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // "other" is appended after the sort, so it is always last.
    counters.emplace_back(OtherName, other);
    return counters;
}

void TProgramCounters::AppendFamilies(std::vector<TMetricFamily>& families) const {
    TMetricFamily receive{"korvane_zivav_program_receive_bytes",
                          "Bytes received per program: the 20 programs that moved the most "
                          "in the last hour, the rest as program=\"other\".",
                          "bytes",
                          TMetricType::Counter,
                          {}};
    TMetricFamily transmit{"korvane_zivav_program_transmit_bytes",
                           "Bytes sent per program: the 20 programs that moved the most "
                           "in the last hour, the rest as program=\"other\".",
                           "bytes",
                           TMetricType::Counter,
                           {}};
    for (const auto& [key, totals] : Counters()) {
        receive.Samples.push_back({{{"program", key}}, totals.Down});
        transmit.Samples.push_back({{{"program", key}}, totals.Up});
    }
    families.push_back(std::move(receive));
    families.push_back(std::move(transmit));
}

} // namespace kz::exporter
