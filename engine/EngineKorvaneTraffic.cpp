#include "EngineKorvaneTraffic.h"

#include <algorithm>

#include "NetFunctions.h"

namespace kz {

namespace {

// The description bytes without the terminating NUL, blanks and control
// bytes trimmed at both ends. A length beyond the field is clamped to it, so
// a malformed row can never make us read past the row.
QString DescriptionOf(const MIB_IFROW& row) {
    const std::uint32_t length = row.dwDescrLen > 0 ? row.dwDescrLen - 1 : 0;
    const auto* first = row.bDescr;
    const auto* last = row.bDescr + std::min<std::size_t>(length, sizeof(row.bDescr));
    while (first < last && *first <= 32)
        ++first;
    while (last > first && *(last - 1) <= 32)
        --last;
    return QString::fromLocal8Bit(reinterpret_cast<const char*>(first), last - first);
}

// The counter's fields of one direction (received or sent).
struct DirectionFields {
    std::uint64_t& Delta;
    std::uint64_t& Total;
    std::int32_t& Count;
    std::uint64_t& Peak;
    const std::uint64_t& Average;
    std::uint64_t& Last;
};

// The sample's fields of the same direction.
struct SampleFields {
    std::uint64_t& Delta;
    std::uint64_t& Peak;
    std::uint64_t& Average;
    std::uint64_t& Octets;
};

void ReadDirection(std::uint64_t octets, bool recreated, DirectionFields counter,
                   SampleFields sample) {
    // The kernel's counters are 64-bit and never wrap in practice: a counter
    // that went down was reset. A new interface under the same index counted
    // exactly its counter's bytes since it was made; any other reset started
    // from a point we cannot know, so it contributes nothing rather than a
    // guess.
    if (recreated)
        counter.Delta = octets;
    else
        counter.Delta = octets >= counter.Last ? octets - counter.Last : 0;
    sample.Delta = counter.Delta;
    counter.Total += counter.Delta;
    if (counter.Delta != 0)
        ++counter.Count;
    if (counter.Delta > counter.Peak)
        counter.Peak = counter.Delta;
    sample.Peak = counter.Peak;
    sample.Average = counter.Average;
    counter.Last = octets;
    sample.Octets = octets;
}

} // namespace

TKorvaneTraffic::TKorvaneTraffic(const MIB_IFROW& row, const TTrafficEvent& onCreate) {
    Index = row.dwIndex;
    IPAddress = GetIPAddressOfIndex(Index);
    FollowIdentity(row);
    DownLast = row.dwInOctets;
    UpLast = row.dwOutOctets;
    Speed = row.dwSpeed;
    Instance = row.dwInstance;
    if (onCreate)
        onCreate(this);
}

void TKorvaneTraffic::TakeReading(std::uint64_t inOctets, std::uint64_t outOctets,
                                  std::uint64_t speed, TTrafficSample& sample, bool recreated) {
    Speed = speed;
    sample.Speed = speed;
    ReadDirection(inOctets, recreated,
                  {DownDelta, DownTotal, DownCount, DownPeak, DownAverage, DownLast},
                  {sample.DownDelta, sample.DownPeak, sample.DownAverage, sample.DownOctets});
    ReadDirection(outOctets, recreated, {UpDelta, UpTotal, UpCount, UpPeak, UpAverage, UpLast},
                  {sample.UpDelta, sample.UpPeak, sample.UpAverage, sample.UpOctets});
}

void TKorvaneTraffic::FollowIdentity(const MIB_IFROW& row) {
    MACAddress = PhysAddrToText(row.bPhysAddr, std::min<std::uint32_t>(row.dwPhysAddrLen, 8));
    Description = DescriptionOf(row);
    Type = row.dwType;
    Identity = row.dwIdentity;
}

QString TKorvaneTraffic::GetIPAddressOfIndex(std::uint32_t index) {
    TMibIPAddrArray addresses;
    GetMibIPAddrArray(addresses);
    const auto found =
        std::find_if(addresses.begin(), addresses.end(),
                     [index](const MIB_IPADDRROW& row) { return row.dwIndex == index; });
    return found == addresses.end() ? QString() : IPAddrToText(found->dwAddr);
}

} // namespace kz
