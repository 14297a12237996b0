/*
 * Turns what the kernel reports about an interface into the platform's interface rows, in two
 * separate parts. FillIdentity builds the parts of a row that change only with the interface
 * itself: name, type from InterfaceType, speed from SpeedFromText, address and states, with the
 * counters left zero. SetRowCounters maps the kernel's counters into a RowCounters block laid out
 * like the row's counter span. FillCounters then copies that block over the row in one memcpy, so
 * a row's counters can be refreshed without touching its identity.
 */
#include "NetlinkRows.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include <linux/if.h>
#include <linux/if_arp.h>

namespace kz::platform::netlink {

std::uint32_t InterfaceType(std::uint16_t hardwareType, bool wireless) {
    switch (hardwareType) {
    case ARPHRD_LOOPBACK:
        return IF_TYPE_SOFTWARE_LOOPBACK;
    case ARPHRD_ETHER:
    case ARPHRD_EETHER:
    case ARPHRD_IEEE802:
        return wireless ? IF_TYPE_IEEE80211 : IF_TYPE_ETHERNET_CSMACD;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return IF_TYPE_IEEE80211;
    case ARPHRD_PPP:
        return IF_TYPE_PPP;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
    case ARPHRD_NONE: // tun, WireGuard
        return IF_TYPE_TUNNEL;
    default:
        return IF_TYPE_OTHER;
    }
}

// Trailing newlines and spaces are trimmed first. For example, "1000\n" becomes 1000 megabits,
// which is 1000000000. A positive number too large for int64 gives UINT64_MAX, while "-1", zero or
// any non-numeric text gives 0.
std::uint64_t SpeedFromText(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::int64_t megabits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), megabits);
    if (error == std::errc::result_out_of_range && !text.empty() && text.front() != '-')
        return UINT64_MAX;
    if (error != std::errc() || end != text.data() + text.size() || megabits <= 0)
        return 0;
    // Clamps instead of overflowing when megabits times a million exceeds 64 bits.
    if (static_cast<std::uint64_t>(megabits) > UINT64_MAX / 1000000)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(megabits) * 1000000;
}

void FillIdentity(MIB_IFROW& row, const LinkMessage& link, std::uint64_t speed, bool wireless) {
    // The reset zeroes the counters, instance, identity stamp and every unused name and address
    // byte, so a truncated name stays terminated.
    row = MIB_IFROW{};
    // The platform's name is wide; interface names are short ASCII-like bytes.
    const std::size_t nameLength = std::min(link.name.size(), MAX_INTERFACE_NAME_LEN - 1);
    for (std::size_t i = 0; i < nameLength; ++i)
        row.wszName[i] = static_cast<unsigned char>(link.name[i]);
    row.dwIndex = link.index;
    row.dwType = InterfaceType(link.hardwareType, wireless);
    row.dwMtu = link.mtu;
    row.dwSpeed = speed;
    row.dwPhysAddrLen = std::min<std::uint32_t>(link.addressLength, MAXLEN_PHYSADDR);
    std::memcpy(row.bPhysAddr, link.address, row.dwPhysAddrLen);
    row.dwAdminStatus = (link.flags & IFF_UP) ? 1 : 2;
    // Operational (5) when the link runs, disconnected (2) when it is up
    // without a carrier, non-operational (0) when it is down.
    row.dwOperStatus = (link.flags & IFF_RUNNING) ? 5 : (link.flags & IFF_UP) ? 2 : 0;
    row.dwMasterIndex = link.master;
    const std::size_t descrLength = std::min(link.name.size(), MAXLEN_IFDESCR - 1);
    std::memcpy(row.bDescr, link.name.data(), descrLength);
    // The length counts the terminating zero, so "eth0" gives 5.
    row.dwDescrLen = static_cast<std::uint32_t>(descrLength + 1);
}

namespace {

std::uint32_t Low32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

// The place of a packet counter field in RowCounters::fields.
constexpr std::size_t Slot(std::size_t offset) {
    // A field's place is its 32-bit offset after dwInUcastPkts, so dwInUcastPkts is 0 and
    // dwOutQLen is 9.
    return (offset - offsetof(MIB_IFROW, dwInUcastPkts)) / sizeof(std::uint32_t);
}
static_assert(offsetof(RowCounters, fields) ==
              offsetof(MIB_IFROW, dwInUcastPkts) - offsetof(MIB_IFROW, dwInOctets));
static_assert(Slot(offsetof(MIB_IFROW, dwOutQLen)) == 9);

} // namespace

void SetRowCounters(RowCounters& r, const LinkCounters& c) {
    // Multicast is taken out of the received packets and clamped at 0: 100 packets with 30
    // multicast gives 70.
    const std::uint64_t rxUnicast = c.rxPackets >= c.multicast ? c.rxPackets - c.multicast : 0;
    r.inOctets = c.rxBytes;
    r.outOctets = c.txBytes;
    r.fields[Slot(offsetof(MIB_IFROW, dwInUcastPkts))] = Low32(rxUnicast);
    r.fields[Slot(offsetof(MIB_IFROW, dwInNUcastPkts))] = Low32(c.multicast);
    r.fields[Slot(offsetof(MIB_IFROW, dwInDiscards))] = Low32(c.rxDropped);
    r.fields[Slot(offsetof(MIB_IFROW, dwInErrors))] = Low32(c.rxErrors);
    // Slots with no kernel counter are written as 0, so every slot is set and the uninitialised
    // block in FillCounters copies no garbage.
    r.fields[Slot(offsetof(MIB_IFROW, dwInUnknownProtos))] = 0;
    r.fields[Slot(offsetof(MIB_IFROW, dwOutUcastPkts))] = Low32(c.txPackets);
    r.fields[Slot(offsetof(MIB_IFROW, dwOutNUcastPkts))] = 0;
    r.fields[Slot(offsetof(MIB_IFROW, dwOutDiscards))] = Low32(c.txDropped);
    r.fields[Slot(offsetof(MIB_IFROW, dwOutErrors))] = Low32(c.txErrors);
    r.fields[Slot(offsetof(MIB_IFROW, dwOutQLen))] = 0;
}

void FillCounters(MIB_IFROW& row, const LinkCounters& counters) {
    RowCounters fields;
    SetRowCounters(fields, counters);
    FillCounters(row, fields);
}

} // namespace kz::platform::netlink
