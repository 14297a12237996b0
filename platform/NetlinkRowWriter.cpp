#include "NetlinkRowWriter.h"

#include <cstring>

namespace kz::platform {

void TNetlinkRowWriter::Write(MIB_IFTABLE* table, const std::vector<Reading>& readings,
                              std::uint64_t generation) {
    const auto address = reinterpret_cast<std::uintptr_t>(table);
    auto* start = reinterpret_cast<std::byte*>(table);
    // The leading rows that may still hold what the last Write put there.
    std::uint32_t kept = 0;
    if (address == lastTable && generation == lastGeneration) {
        std::uint32_t held;
        std::memcpy(&held, start, sizeof(held));
        if (held == lastCount)
            kept = lastCount;
    }

    const auto count = static_cast<std::uint32_t>(readings.size());
    std::memcpy(start, &count, sizeof(count));
    wholeRows = 0;
    // The caller's buffer holds rows at 4-byte alignment, as MIB_IFROW needs.
    auto* row = reinterpret_cast<MIB_IFROW*>(start + offsetof(MIB_IFTABLE, table));
    for (std::size_t i = 0; i < readings.size(); ++i, ++row) {
        const Reading& reading = readings[i];
        // Rows past the kept ones are never read: they may be uninitialised.
        if (i >= kept || row->dwIndex != reading.index) {
            std::memcpy(row, reading.identity, sizeof(MIB_IFROW));
            ++wholeRows;
        }
        netlink::FillCounters(*row, reading.counters);
    }
    lastTable = address;
    lastGeneration = generation;
    lastCount = count;
}

} // namespace kz::platform
