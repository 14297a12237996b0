#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Exposition.h"
#include "ProgramUse.h"

namespace kz::exporter {

// Per-program byte counters for the exposition, bounded so that a busy
// machine cannot blow up the label set: the Shown programs that moved the
// most bytes in the last hour each have their own counters; the bytes of
// every other program go to program="other". The bytes no socket accounts
// for and those of other users' sockets always have their own rows.
//
// Every counter only grows: a program counts into its own counters while it
// is among the shown and into "other" while it is not, so that a program
// that enters or leaves the shown set moves no bytes between series (no
// spike in a rate). A program that leaves the shown set leaves the text too,
// but its totals are kept while it is remembered (bytes in the last hour):
// coming back, its series goes on from where it stopped. The label is the
// program's stable key.
class TProgramCounters {
public:
    static constexpr std::size_t Shown = 20;
    // The last hour as 60 buckets of 60 ticks (a tick is about a second).
    static constexpr int TicksPerBucket = 60;
    static constexpr std::size_t Buckets = 60;
    static constexpr const char* OtherName = "other";

    void AddTick(const TProgramTick& tick);
    void AppendFamilies(std::vector<TMetricFamily>& families) const;

    struct TTotals {
        std::uint64_t Down = 0;
        std::uint64_t Up = 0;
    };
    // The exported counters by label value (the shown programs, the fixed
    // rows, "other" last).
    std::vector<std::pair<std::string, TTotals>> Counters() const;
    // How many programs are remembered (shown, or with bytes in the last hour).
    std::size_t Remembered() const { return programs.size(); }

private:
    struct TProgram {
        TTotals Exported;
        std::array<std::uint64_t, Buckets> Hour{}; // down + up per bucket
        std::uint64_t HourTotal = 0;
        bool Always = false; // unattributed and other users: never ranked
        bool IsShown = false;
    };
    // Moves to the next bucket: its old bytes leave the hour.
    void NextBucket();
    void ChooseShown();

    std::unordered_map<std::string, TProgram> programs;
    TTotals other;
    std::size_t bucket = 0;
    int ticksInBucket = 0;
};

} // namespace kz::exporter
