#pragma once

#include <QTextStream>

#include "StatOptions.h"

namespace kz {
class TKorvaneNetMonitor;
}

namespace kz::tool {

// The first tick, which only meets the interfaces: their counters start
// here. False, having said why, when the table cannot be read.
bool MeetInterfaces(TKorvaneNetMonitor& monitor, QTextStream& err);

// The exporter: the monitor's counters served over HTTP (--serve) and/or
// written into a textfile (--textfile) until SIGTERM, SIGHUP or Ctrl-C.
// Returns the exit status.
int RunExporter(const StatOptions& options, QTextStream& err);

} // namespace kz::tool
