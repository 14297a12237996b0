#pragma once

#include <QTextStream>

#include "StatOptions.h"

namespace kz::tool {

// The exporter: the monitor's counters served over HTTP (--serve) and/or
// written into a textfile (--textfile) until SIGTERM, SIGHUP or Ctrl-C.
// Returns the exit status.
int RunExporter(const StatOptions& options, QTextStream& err);

} // namespace kz::tool
