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
    std::uint32_t& Delta;
    std::uint32_t& Total;
    std::int32_t& Count;
    std::uint32_t& Peak;
    const std::uint32_t& Average;
    std::uint32_t& Last;
};

// The sample's fields of the same direction.
struct SampleFields {
    std::uint32_t& Delta;
    std::uint32_t& Peak;
    std::uint32_t& Average;
    std::uint32_t& Octets;
};

void ReadDirection(std::uint32_t octets, DirectionFields counter, SampleFields sample) {
    // Unsigned subtraction: exact across one wrap of the 32-bit counter; a
    // counter that was reset gives a very large delta like any other.
    counter.Delta = octets - counter.Last;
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
    MACAddress = PhysAddrToText(row.bPhysAddr, std::min<std::uint32_t>(row.dwPhysAddrLen, 8));
    Description = DescriptionOf(row);
    DownLast = row.dwInOctets;
    UpLast = row.dwOutOctets;
    Speed = row.dwSpeed;
    Type = row.dwType;
    if (onCreate)
        onCreate(this);
}

void TKorvaneTraffic::TakeReading(std::uint32_t inOctets, std::uint32_t outOctets,
                                  std::uint32_t speed, TTrafficSample& sample) {
    Speed = speed;
    sample.Speed = speed;
    ReadDirection(inOctets, {DownDelta, DownTotal, DownCount, DownPeak, DownAverage, DownLast},
                  {sample.DownDelta, sample.DownPeak, sample.DownAverage, sample.DownOctets});
    ReadDirection(outOctets, {UpDelta, UpTotal, UpCount, UpPeak, UpAverage, UpLast},
                  {sample.UpDelta, sample.UpPeak, sample.UpAverage, sample.UpOctets});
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
