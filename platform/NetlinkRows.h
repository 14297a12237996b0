#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "IpHelperTypes.h"
#include "NetlinkMessages.h"

// The platform's interface rows filled from what the kernel said of an
// interface: its identity from a parsed link message and sysfs, its counters
// from a parsed statistics block.
namespace kz::platform::netlink {

// The platform's interface type for a hardware type.
std::uint32_t InterfaceType(std::uint16_t hardwareType, bool wireless);
// The content of /sys/class/net/NAME/speed (megabits per second) in bits per
// second; 0 where the kernel does not know the speed.
std::uint64_t SpeedFromText(std::string_view text);

// The identity part of a row: name, index, type, MTU, speed, address,
// states, master, description. Counters, instance and identity stamp are
// left 0.
void FillIdentity(MIB_IFROW& row, const LinkMessage& link, std::uint64_t speed, bool wireless);
// A row's counter fields, dwInOctets to dwOutQLen, as they lie in the row:
// what a tick changes in a row, written in one copy.
struct RowCounters {
    std::uint64_t inOctets;
    std::uint64_t outOctets;
    std::uint32_t fields[10]; // dwInUcastPkts to dwOutQLen
};
static_assert(offsetof(MIB_IFROW, dwMasterIndex) - offsetof(MIB_IFROW, dwInOctets) ==
              sizeof(RowCounters));
// The row's counters: the kernel's 64-bit byte counters, the packet counts'
// low 32 bits. Written in place (not returned): a copy of a just-built value
// stalls the tick.
void SetRowCounters(RowCounters& row, const LinkCounters& counters);
// The counters part of a row (inline: it runs for every row of every tick).
inline void FillCounters(MIB_IFROW& row, const RowCounters& counters) {
    std::memcpy(reinterpret_cast<std::byte*>(&row) + offsetof(MIB_IFROW, dwInOctets), &counters,
                sizeof(counters));
}
void FillCounters(MIB_IFROW& row, const LinkCounters& counters);

} // namespace kz::platform::netlink
