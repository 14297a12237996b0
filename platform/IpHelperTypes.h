#pragma once

#include <cstddef>
#include <cstdint>

// Our own definitions of the interface-table and address-table records, in
// the field layout the engine copies whole (860 and 24 bytes).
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

struct MIB_IFROW {
    char16_t wszName[MAX_INTERFACE_NAME_LEN];
    std::uint32_t dwIndex;
    std::uint32_t dwType;
    std::uint32_t dwMtu;
    std::uint32_t dwSpeed; // bits per second
    std::uint32_t dwPhysAddrLen;
    std::uint8_t bPhysAddr[MAXLEN_PHYSADDR];
    std::uint32_t dwAdminStatus;
    std::uint32_t dwOperStatus;
    std::uint32_t dwLastChange;
    std::uint32_t dwInOctets; // wraps at 2^32
    std::uint32_t dwInUcastPkts;
    std::uint32_t dwInNUcastPkts;
    std::uint32_t dwInDiscards;
    std::uint32_t dwInErrors;
    std::uint32_t dwInUnknownProtos;
    std::uint32_t dwOutOctets; // wraps at 2^32
    std::uint32_t dwOutUcastPkts;
    std::uint32_t dwOutNUcastPkts;
    std::uint32_t dwOutDiscards;
    std::uint32_t dwOutErrors;
    std::uint32_t dwOutQLen;
    std::uint32_t dwDescrLen; // counts the terminating NUL
    std::uint8_t bDescr[MAXLEN_IFDESCR];
};
static_assert(sizeof(MIB_IFROW) == 860);
static_assert(offsetof(MIB_IFROW, dwIndex) == 512);
static_assert(offsetof(MIB_IFROW, bPhysAddr) == 532);
static_assert(offsetof(MIB_IFROW, dwInOctets) == 552);
static_assert(offsetof(MIB_IFROW, dwOutOctets) == 576);
static_assert(offsetof(MIB_IFROW, dwDescrLen) == 600);
static_assert(offsetof(MIB_IFROW, bDescr) == 604);

// A table buffer: the row count followed by that many rows.
struct MIB_IFTABLE {
    std::uint32_t dwNumEntries;
    MIB_IFROW table[1];
};
static_assert(offsetof(MIB_IFTABLE, table) == 4);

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

} // namespace kz::platform
