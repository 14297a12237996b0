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

    // Unsigned subtraction: exact across one wrap of the 32-bit counter.
    DownDelta = inOctets - DownLast;
    sample.DownDelta = DownDelta;
    DownTotal += DownDelta;
    if (DownDelta != 0)
        ++DownCount;
    if (DownDelta > DownPeak)
        DownPeak = DownDelta;
    sample.DownPeak = DownPeak;
    sample.DownAverage = DownAverage;
    DownLast = inOctets;
    sample.DownOctets = inOctets;

    UpDelta = outOctets - UpLast;
    sample.UpDelta = UpDelta;
    UpTotal += UpDelta;
    if (UpDelta != 0)
        ++UpCount;
    if (UpDelta > UpPeak)
        UpPeak = UpDelta;
    sample.UpPeak = UpPeak;
    sample.UpAverage = UpAverage;
    UpLast = outOctets;
    sample.UpOctets = outOctets;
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
