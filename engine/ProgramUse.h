#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kz {

// Who a row of per-program traffic belongs to, from the surest name down.
enum class TProgramKind {
    Desktop,      // a desktop program, named by its desktop file
    Process,      // one of the user's own processes, named by its executable
    Service,      // a system service, named by its unit ("nginx.service")
    OtherUsers,   // sockets of other users: never named
    Unattributed, // the interface's bytes no socket accounts for
};

// What one program moved in one tick.
struct TProgramUse {
    // Stable within a run and across runs: the desktop file id, the
    // executable's path, the unit's name, "other-users" or "unattributed".
    std::string Key;
    // What the user reads: "Firefox ESR", "curl", "nginx.service",
    // "Other users", "Unattributed (UDP, QUIC, headers, short connections)".
    std::string Name;
    // The desktop file's Icon value (a theme name or a path); may be empty.
    std::string Icon;
    // The cgroup path or the executable's path, for the pointer's hint.
    std::string Detail;
    TProgramKind Kind = TProgramKind::Process;
    std::uint64_t DownBytes = 0;
    std::uint64_t UpBytes = 0;
};

// One tick of per-program traffic for the watched interface (or the sum).
// Rows holds every program that moved bytes in the tick, then exactly one
// Unattributed row. The rows add up to InterfaceDown/UpBytes, with two
// exceptions, each said in its own field:
// - the programs' bytes exceeded the interface's: the Unattributed row is 0
//   in that direction and OverDown/UpBytes says by how much;
// - an earlier tick's excess was taken off this tick's Unattributed row
//   (CarriedDown/UpBytes): the sockets are read a moment after the
//   interface, so a tick's programs may hold bytes the interface counts in
//   the next tick, and the remainder then does not count them twice.
// So rows = interface + over - carried, and over many ticks the rows add up
// to the interface's bytes.
struct TProgramTick {
    std::vector<TProgramUse> Rows;
    std::uint64_t InterfaceDownBytes = 0;
    std::uint64_t InterfaceUpBytes = 0;
    std::uint64_t OverDownBytes = 0;
    std::uint64_t OverUpBytes = 0;
    std::uint64_t CarriedDownBytes = 0;
    std::uint64_t CarriedUpBytes = 0;
};

using TProgramTickEvent = std::function<void(const TProgramTick& tick)>;

} // namespace kz
