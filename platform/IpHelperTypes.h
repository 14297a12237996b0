#pragma once

#include <cstddef>
#include <cstdint>

// Our own definitions of the interface-table and address-table records, in
// the field layout the engine copies whole (888 and 24 bytes).
namespace kz::platform {

constexpr std::uint32_t NO_ERROR = 0;
constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
// Any other answer means the table could not be read.
constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;

constexpr std::size_t MAX_INTERFACE_NAME_LEN = 256;
constexpr std::size_t MAXLEN_PHYSADDR = 8;
constexpr std::size_t MAXLEN_IFDESCR = 256;

// Interface types, in the platform's numbering.
constexpr std::uint32_t IF_TYPE_OTHER = 1;
constexpr std::uint32_t IF_TYPE_ETHERNET_CSMACD = 6;
constexpr std::uint32_t IF_TYPE_PPP = 23;
constexpr std::uint32_t IF_TYPE_SOFTWARE_LOOPBACK = 24;
constexpr std::uint32_t IF_TYPE_IEEE80211 = 71;
constexpr std::uint32_t IF_TYPE_TUNNEL = 131;

// Every byte count is 64-bit, as the kernel keeps it: a fall of a counter is
// a reset, never a wrap. The fields are ordered so that the row has no
// padding (its bytes are copied whole).
struct MIB_IFROW {
    char16_t wszName[MAX_INTERFACE_NAME_LEN];
    std::uint32_t dwIndex;
    std::uint32_t dwType;
    std::uint32_t dwMtu;
    std::uint32_t dwPhysAddrLen;
    std::uint64_t dwSpeed; // bits per second, 0 when unknown
    std::uint8_t bPhysAddr[MAXLEN_PHYSADDR];
    std::uint32_t dwAdminStatus;
    std::uint32_t dwOperStatus;
    std::uint32_t dwLastChange;
    std::uint32_t dwDescrLen; // counts the terminating NUL
    // What a tick changes in a row, from here to dwOutQLen.
    std::uint64_t dwInOctets;
    std::uint64_t dwOutOctets;
    std::uint32_t dwInUcastPkts;
    std::uint32_t dwInNUcastPkts;
    std::uint32_t dwInDiscards;
    std::uint32_t dwInErrors;
    std::uint32_t dwInUnknownProtos;
    std::uint32_t dwOutUcastPkts;
    std::uint32_t dwOutNUcastPkts;
    std::uint32_t dwOutDiscards;
    std::uint32_t dwOutErrors;
    std::uint32_t dwOutQLen;
    // Index of the bridge or bond that holds this interface as a port, 0
    // when none does.
    std::uint32_t dwMasterIndex;
    // Changes whenever the index is given to a new interface (deleted and
    // created again): the counters then start afresh.
    std::uint32_t dwInstance;
    // Changes whenever the interface's name, type, physical address or
    // master changes.
    std::uint32_t dwIdentity;
    std::uint8_t bDescr[MAXLEN_IFDESCR];
    std::uint32_t dwReserved;
};
static_assert(sizeof(MIB_IFROW) == 888);
static_assert(offsetof(MIB_IFROW, dwIndex) == 512);
static_assert(offsetof(MIB_IFROW, dwSpeed) == 528);
static_assert(offsetof(MIB_IFROW, bPhysAddr) == 536);
static_assert(offsetof(MIB_IFROW, dwDescrLen) == 556);
static_assert(offsetof(MIB_IFROW, dwInOctets) == 560);
static_assert(offsetof(MIB_IFROW, dwOutOctets) == 568);
static_assert(offsetof(MIB_IFROW, dwMasterIndex) == 616);
static_assert(offsetof(MIB_IFROW, bDescr) == 628);

// A table buffer: the row count followed by that many rows.
struct MIB_IFTABLE {
    std::uint32_t dwNumEntries;
    MIB_IFROW table[1];
};
static_assert(offsetof(MIB_IFTABLE, table) == 8);

struct MIB_IPADDRROW {
    std::uint32_t dwAddr; // first octet in the lowest byte
    std::uint32_t dwIndex;
    std::uint32_t dwMask;
    std::uint32_t dwBCastAddr;
    std::uint32_t dwReasmSize;
    std::uint16_t unused1;
    std::uint16_t wType;
};
static_assert(sizeof(MIB_IPADDRROW) == 24);

struct MIB_IPADDRTABLE {
    std::uint32_t dwNumEntries;
    MIB_IPADDRROW table[1];
};
static_assert(offsetof(MIB_IPADDRTABLE, table) == 4);

// One next hop of a default route (destination prefix length 0) of the main
// routing table: a multipath route gives one row per next hop.
struct DefaultRoute {
    std::uint32_t family; // AF_INET or AF_INET6
    std::uint32_t index;  // the next hop's interface
    std::uint32_t metric; // the route's priority: the lowest is used
    bool operator==(const DefaultRoute&) const = default;
};

} // namespace kz::platform
