#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "NetDataTypes.h"

namespace kz {

// One reading's result, passed from the monitor to the main window. Down is
// received (dwInOctets), Up is sent (dwOutOctets). Byte counts are 64-bit,
// as the kernel keeps them. IntervalMs is the time the deltas cover,
// measured on the monotonic clock (0: not measured, taken as one second).
struct TTrafficSample {
    std::uint64_t DownDelta = 0;
    std::uint64_t DownSpare1 = 0;
    std::uint64_t DownPeak = 0;
    std::uint64_t DownOctets = 0;
    std::uint64_t DownSpare2 = 0;
    std::uint64_t DownAverage = 0;
    std::uint64_t UpDelta = 0;
    std::uint64_t UpSpare1 = 0;
    std::uint64_t UpPeak = 0;
    std::uint64_t UpOctets = 0;
    std::uint64_t UpSpare2 = 0;
    std::uint64_t UpAverage = 0;
    std::uint64_t Speed = 0; // bits per second
    std::uint64_t IntervalMs = 0;
    bool operator==(const TTrafficSample&) const = default;
};
static_assert(sizeof(TTrafficSample) == 14 * 8);

class TKorvaneTraffic;
// Called with a new counter while it is being constructed; may be unset.
using TTrafficEvent = std::function<void(TKorvaneTraffic* traffic)>;

// The byte statistics of one interface from one reading to the next.
class TKorvaneTraffic {
public:
    TKorvaneTraffic(const MIB_IFROW& row, const TTrafficEvent& onCreate);

    // One reading: deltas, totals, counts and peaks; writes the sample's
    // non-spare fields (not its interval). recreated says that the index
    // now belongs to a new interface whose counters started afresh: the
    // delta is then the new counter itself. A counter that went down
    // without that is a reset from an unknown start: its delta is 0.
    void TakeReading(std::uint64_t inOctets, std::uint64_t outOctets, std::uint64_t speed,
                     TTrafficSample& sample, bool recreated = false);

    // Takes the identity of the row (description, physical address, type)
    // after the interface was renamed or changed.
    void FollowIdentity(const MIB_IFROW& row);

    // Dotted text of the first address (in ascending order) held by the
    // interface, or empty text.
    static QString GetIPAddressOfIndex(std::uint32_t index);

    std::uint32_t Index = 0;
    QString IPAddress;
    QString MACAddress;
    QString Description;
    std::uint64_t DownDelta = 0;
    std::uint64_t DownTotal = 0;
    std::uint64_t DownPeak = 0;
    std::uint64_t DownLast = 0;
    std::int32_t DownCount = 0;
    std::uint64_t DownAverage = 0;
    std::uint64_t UpDelta = 0;
    std::uint64_t UpTotal = 0;
    std::uint64_t UpPeak = 0;
    std::uint64_t UpLast = 0;
    std::int32_t UpCount = 0;
    std::uint64_t UpAverage = 0;
    std::uint64_t Speed = 0;
    // Interface type of the row it was built from (the platform's numbering);
    // the monitor leaves software loopback out of the sum.
    std::uint32_t Type = 0;
    // The row's instance at the last reading: another one means the index
    // was given to a new interface.
    std::uint32_t Instance = 0;
    // The row's identity stamp when the identity was last taken.
    std::uint32_t Identity = 0;
    // The monitor's tick that last found the interface in the table.
    std::uint64_t LastSeen = 0;
};

} // namespace kz
