#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QString>
#include <QVector>

#include "ProgramSource.h"
#include "ProgramUse.h"

namespace kz {

// One line of the Programs window.
struct TProgramRow {
    QString Key;
    QString Name;
    QString Icon;
    // The cgroup or executable last reported for the program this run;
    // empty when it has not been seen since the meter started.
    QString Detail;
    TProgramKind Kind = TProgramKind::Process;
    // Bytes per second in the last tick.
    std::uint64_t DownRate = 0;
    std::uint64_t UpRate = 0;
    // Bytes over the period shown (today, or the last 30 days).
    std::uint64_t Down = 0;
    std::uint64_t Up = 0;
    // Seen in one of the last ActiveTicks ticks; else the program has ended
    // or gone quiet, and its row is greyed.
    bool Active = false;
};

// What the Programs window lists, apart from the widgets: the history's
// totals per program over the period, joined with the rates of the last
// tick and what the recent ticks said about each program, sorted by the
// current total rate (then by the period's bytes, then by name).
//
// Memory: one entry per program seen in the last ActiveTicks ticks, and the
// details of at most MaxDetails programs (forgotten all at once beyond
// that: an ended program's hint then shows its key).
class TProgramRows {
public:
    static constexpr std::uint64_t ActiveTicks = 10;
    static constexpr std::size_t MaxDetails = 4096;

    // A tick of intervalMs milliseconds.
    void AddTick(const TProgramTick& tick, std::uint64_t intervalMs);
    // Forgets the rates and which programs were active (the window was
    // closed for a while: what it saw before is stale).
    void ForgetTicks();
    // The rows: every program of the totals (summed over their days), and
    // every program of the recent ticks.
    std::vector<TProgramRow> Rows(const QVector<TProgramTotal>& totals) const;
    // How much the programs' bytes exceeded the interface's in the last tick.
    std::uint64_t OverDown() const { return overDown; }
    std::uint64_t OverUp() const { return overUp; }

private:
    struct TSeen {
        QString Name;
        QString Icon;
        TProgramKind Kind = TProgramKind::Process;
        std::uint64_t LastTick = 0;
        std::uint64_t DownRate = 0;
        std::uint64_t UpRate = 0;
    };
    std::uint64_t ticks = 0;
    std::unordered_map<QString, TSeen> seen;
    std::unordered_map<QString, QString> details;
    std::uint64_t overDown = 0;
    std::uint64_t overUp = 0;
};

} // namespace kz
