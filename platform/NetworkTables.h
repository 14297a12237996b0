#pragma once

#include <cstdint>
#include <vector>

#include "IpHelperTypes.h"

namespace kz::platform {

// The source of the interface and address tables. The kernel's tables are
// used unless a test installs scripted ones.
//
// Both calls follow the same size protocol: with a size too small for the
// table (0 asks for the size) they store the needed size and answer
// ERROR_INSUFFICIENT_BUFFER; with a large enough size they fill the buffer
// (the row count, then the rows) and answer NO_ERROR; a table that grew past
// the given size answers ERROR_INSUFFICIENT_BUFFER again. Any other answer
// means the table cannot be read, and the buffer is left untouched.
//
// A caller that fills the same buffer tick after tick leaves the rows as they
// were written in between: the kernel's tables then rewrite only what changed
// (the counters) in rows that still belong to the same interfaces.
class INetworkTables {
public:
    virtual ~INetworkTables() = default;
    // Rows in the kernel's order, or by interface index when sort is true.
    virtual std::uint32_t GetIfTable(MIB_IFTABLE* table, std::uint32_t& size, bool sort) = 0;
    // IPv4 addresses; in dotted order of the address when sort is true.
    virtual std::uint32_t GetIpAddrTable(MIB_IPADDRTABLE* table, std::uint32_t& size,
                                         bool sort) = 0;
    // Replaces routes with the next hops of the default routes of both
    // families (IPv4 and IPv6) in the main routing table. NO_ERROR, or any
    // other answer when the routes cannot be read (routes left empty).
    // Tables that know no routes answer NO_ERROR with none.
    virtual std::uint32_t GetDefaultRoutes(std::vector<DefaultRoute>& routes) {
        routes.clear();
        return NO_ERROR;
    }
};

// Installs tables (nullptr restores the kernel's); returns the previous ones,
// nullptr when the kernel's were in use. Not owned.
INetworkTables* SetNetworkTables(INetworkTables* tables);

// The calls the engine makes, forwarded to the installed tables.
std::uint32_t GetIfTable(MIB_IFTABLE* table, std::uint32_t& size, bool sort);
std::uint32_t GetIpAddrTable(MIB_IPADDRTABLE* table, std::uint32_t& size, bool sort);
std::uint32_t GetDefaultRoutes(std::vector<DefaultRoute>& routes);

} // namespace kz::platform
