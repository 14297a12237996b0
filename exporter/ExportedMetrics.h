#pragma once

#include <string>

#include <QString>

#include "Exposition.h"
#include "InterfaceCounters.h"
#include "ProgramCounters.h"

namespace kz::exporter {

// Everything the exporter serves: the interface counters, and the program
// counters once per-program ticks arrive.
class TExportedMetrics {
public:
    TInterfaceCounters Interfaces;
    TProgramCounters Programs;
    // Whether any per-program tick came: without one the program families
    // are left out rather than shown empty.
    bool ProgramsFed = false;

    void AddProgramTick(const TProgramTick& tick) {
        ProgramsFed = true;
        Programs.AddTick(tick);
    }
    std::string Render(TExpositionFormat format) const;
};

// Writes text into DIR/korvane_zivav.prom by replacing the file whole, so
// that node_exporter's textfile collector never reads half of it. False
// with the reason in error.
bool WriteTextfile(const QString& folder, const std::string& text, QString& error);

} // namespace kz::exporter
