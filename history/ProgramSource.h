#pragma once

#include <cstdint>

#include <QDate>
#include <QString>
#include <QVector>

#include "ProgramUse.h"

namespace kz {

// The bytes one program moved in one local calendar day.
struct TProgramTotal {
    QDate Day;
    QString Key;  // the program's stable key (see TProgramUse)
    QString Name; // the name last recorded for the key
    QString Icon;
    TProgramKind Kind = TProgramKind::Process;
    std::uint64_t Down = 0;
    std::uint64_t Up = 0;
    bool operator==(const TProgramTotal&) const = default;
};

// Read access to the per-program part of the traffic history, as the
// Programs window and the stat tool use it.
class TProgramHistorySource {
public:
    virtual ~TProgramHistorySource() = default;

    // The programs of each of the last days local days (today the last):
    // oldest day first, within a day the most bytes first (then by name). A
    // program without bytes on a day has no entry for it. What has been
    // metered but not yet written is included.
    virtual QVector<TProgramTotal> ProgramDailyTotals(int days) const = 0;
};

} // namespace kz
