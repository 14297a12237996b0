#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "IpHelperTypes.h"
#include "NetlinkRows.h"

namespace kz::platform {

// Writes the interface table into a caller's buffer: each row is an
// interface's cached identity row with the counters of one dump.
//
// A monitor fills the same buffer with the same interfaces tick after tick,
// and between two ticks only the counters of a row change. Rewriting whole
// 888-byte rows would be most of a tick's cost at thousands of interfaces, so
// a row is refreshed in place (its counters only) when all of these hold, and
// written whole otherwise:
// - the buffer is the one the previous Write filled (same address), and its
//   row count still says what that Write put there;
// - the identity rows are of the same generation as then: the owner of the
//   identities changes the generation whenever it builds, changes or drops
//   any of them;
// - the row at that position already carries the same interface index.
// So a changed identity, a changed order or another buffer always gets whole
// rows. The one thing trusted is that the caller did not write into the
// rows' other fields between two fills (the engine only reads its snapshot).
class TNetlinkRowWriter {
public:
    struct Reading {
        std::uint32_t index;
        const MIB_IFROW* identity; // counters 0; outlives the Write
        netlink::RowCounters counters;
    };

    // Writes the row count and one row per reading; the table holds room
    // for that many rows.
    void Write(MIB_IFTABLE* table, const std::vector<Reading>& readings, std::uint64_t generation);

    // Rows the last Write wrote whole (the others were refreshed in place).
    std::size_t WholeRows() const { return wholeRows; }

private:
    std::uintptr_t lastTable = 0; // 0: nothing written yet
    std::uint64_t lastGeneration = 0;
    std::uint32_t lastCount = 0;
    std::size_t wholeRows = 0;
};

} // namespace kz::platform
