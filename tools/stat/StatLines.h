#pragma once

#include <cstdint>

#include <QString>

#include "EngineKorvaneTraffic.h"
#include "HistorySource.h"
#include "ProgramSource.h"
#include "ProgramUse.h"

namespace kz::tool {

// The lines korvane-zivav-stat prints per tick, each with its newline.

// "down 1.00 KB/s  up 0.00 B/s": the rates scaled to one second.
QString RateLine(const TTrafficSample& sample);
// "1024 0": the raw byte deltas, which add up to the kernel's counts.
QString BytesLine(const TTrafficSample& sample);
// {"interval_ms": 1000, "down_bytes": 123, "up_bytes": 45, "down_rate": 123,
// "up_rate": 45}
QString JsonLine(const TTrafficSample& sample);

// One day of the traffic history:
// "2026-12-12  eth0  down 1234  up 56" (bytes), or with json
// {"day": "2026-12-12", "interface": "eth0", "down_bytes": 1234, "up_bytes": 56}
QString TotalsLine(const QString& interface, const THistoryTotal& total, bool json);

// One program's day in the traffic history:
// "2026-12-12  Firefox ESR  down 1234  up 56" (bytes), or with json
// {"day": "2026-12-12", "program": "Firefox ESR", "down_bytes": 1234, "up_bytes": 56}
QString ProgramDayLine(const TProgramTotal& total, bool json);
// A JSON string literal: quotes, backslashes and control characters escaped.
QString JsonString(const QString& text);
// One program's bytes of one tick of --programs --live:
// "1  curl  down 1234  up 56", or with json
// {"tick": 1, "program": "curl", "down_bytes": 1234, "up_bytes": 56}
// The remainder is named "Unattributed".
QString ProgramLine(int tick, const TProgramUse& use, bool json);

// The kernel's speed: "10 Gbit/s", "100 Mbit/s", "-" when unknown.
QString SpeedText(std::uint64_t bitsPerSecond);
// An address text without the padding of its octets: "10.77.0.1".
QString PlainAddress(const QString& padded);

} // namespace kz::tool
