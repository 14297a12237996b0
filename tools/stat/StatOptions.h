#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>

namespace kz::tool {

struct StatOptions {
    std::int32_t interfaceIndex = -1; // -1: all interfaces summed
    int ticks = 5;
    bool bytes = false;  // the raw byte deltas, two numbers per line
    bool json = false;   // one JSON object per line
    bool totals = false; // the traffic history's daily totals instead of ticks
    int days = 30;       // how many local days --totals prints, today the last
    bool help = false;
    bool version = false;

    // --programs: traffic per program instead of the interface's; --live:
    // the programs' bytes of each coming tick.
    bool programs = false;
    bool live = false;
};

// Parses the arguments after the program name. On a bad option returns
// nothing and puts a one-line reason into error.
std::optional<StatOptions> ParseStatOptions(const QStringList& arguments, QString& error);

QString StatUsage();

} // namespace kz::tool
