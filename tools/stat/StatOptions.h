#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>

namespace kz::tool {

// The exporter's port when --serve gives none (free in Prometheus' list of
// exporters' default ports).
constexpr int DefaultPort = 9796;

struct StatOptions {
    std::int32_t interfaceIndex = -1; // -1: all interfaces summed
    int ticks = 5;
    bool bytes = false;    // the raw byte deltas, two numbers per line
    bool json = false;     // one JSON object per line
    bool totals = false;   // the traffic history's daily totals instead of ticks
    int days = 30;         // how many local days --totals or --programs prints
    bool programs = false; // per-program traffic: the history's days, or with live the ticks
    bool live = false;     // with programs: the deltas of the coming ticks
    bool limits = false;   // the data limits' statuses instead of ticks
    // --serve: the exporter's address and port (port 0: any free one).
    bool serve = false;
    QString serveAddress = QStringLiteral("127.0.0.1");
    int servePort = DefaultPort;
    // --textfile: the folder of korvane_zivav.prom, rewritten every N ticks.
    QString textfileFolder;
    int textfileEvery = 10;
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. On a bad option returns
// nothing and puts a one-line reason into error.
std::optional<StatOptions> ParseStatOptions(const QStringList& arguments, QString& error);

QString StatUsage();

} // namespace kz::tool
