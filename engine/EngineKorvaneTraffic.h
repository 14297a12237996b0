#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "NetDataTypes.h"

namespace kz {

// One reading's result, passed from the monitor to the main window. Down is
// received (dwInOctets), Up is sent (dwOutOctets).
struct TTrafficSample {
    std::uint32_t DownDelta = 0;
    std::uint32_t DownSpare1 = 0;
    std::uint32_t DownPeak = 0;
    std::uint32_t DownOctets = 0;
    std::uint32_t DownSpare2 = 0;
    std::uint32_t DownAverage = 0;
    std::uint32_t UpDelta = 0;
    std::uint32_t UpSpare1 = 0;
    std::uint32_t UpPeak = 0;
    std::uint32_t UpOctets = 0;
    std::uint32_t UpSpare2 = 0;
    std::uint32_t UpAverage = 0;
    std::uint32_t Speed = 0;
    bool operator==(const TTrafficSample&) const = default;
};
static_assert(sizeof(TTrafficSample) == 13 * 4);

class TKorvaneTraffic;
// Called with a new counter while it is being constructed; may be unset.
using TTrafficEvent = std::function<void(TKorvaneTraffic* traffic)>;

// The byte statistics of one interface from one reading to the next.
class TKorvaneTraffic {
public:
    TKorvaneTraffic(const MIB_IFROW& row, const TTrafficEvent& onCreate);

    // One reading: deltas modulo 2^32, totals, counts and peaks; writes the
    // sample's non-spare fields.
    void TakeReading(std::uint32_t inOctets, std::uint32_t outOctets, std::uint32_t speed,
                     TTrafficSample& sample);

    // Dotted text of the first address (in ascending order) held by the
    // interface, or empty text.
    static QString GetIPAddressOfIndex(std::uint32_t index);

    std::uint32_t Index = 0;
    QString IPAddress;
    QString MACAddress;
    QString Description;
    std::uint32_t DownDelta = 0;
    std::uint32_t DownTotal = 0;
    std::uint32_t DownPeak = 0;
    std::uint32_t DownLast = 0;
    std::int32_t DownCount = 0;
    std::uint32_t DownAverage = 0;
    std::uint32_t UpDelta = 0;
    std::uint32_t UpTotal = 0;
    std::uint32_t UpPeak = 0;
    std::uint32_t UpLast = 0;
    std::int32_t UpCount = 0;
    std::uint32_t UpAverage = 0;
    std::uint32_t Speed = 0;
    // Interface type of the row it was built from (the platform's numbering);
    // the monitor leaves software loopback out of the sum.
    std::uint32_t Type = 0;
};

} // namespace kz
