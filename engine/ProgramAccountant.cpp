#include "ProgramAccountant.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "EngineKorvaneNetMonitor.h"
#include "NetFunctions.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kz {

namespace {

using platform::netlink::TcpSocketRecord;

bool IsLoopback(std::uint8_t family, const std::uint8_t (&address)[16]) {
    if (family == AF_INET)
        return address[0] == 127;
    static constexpr std::uint8_t loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(address, loopback6, 16) == 0 ||
           (std::memcmp(address, mapped, 12) == 0 && address[12] == 127);
}

// The IPv4 address of an IPv4 socket, or of an IPv4-mapped IPv6 one, in the
// address table's order; false for any other.
bool IPv4Of(std::uint8_t family, const std::uint8_t (&address)[16], std::uint32_t& value) {
    static constexpr std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const std::uint8_t* bytes = nullptr;
    if (family == AF_INET)
        bytes = address;
    else if (std::memcmp(address, mapped, 12) == 0)
        bytes = address + 12;
    else
        return false;
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
    return true;
}

// One end of a connection against the other: the same connection seen from
// its two sockets.
bool Reversed(const TcpSocketRecord& a, const TcpSocketRecord& b) {
    return a.family == b.family && a.localPort == b.remotePort && a.remotePort == b.localPort &&
           std::memcmp(a.localAddress, b.remoteAddress, 16) == 0 &&
           std::memcmp(a.remoteAddress, b.localAddress, 16) == 0;
}

std::uint64_t Growth(std::uint64_t now, std::uint64_t before) {
    return now >= before ? now - before : 0;
}

std::uint64_t SumSaturated(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

} // namespace

void TProgramAccountant::TOwed::Settle(std::uint64_t interface, std::uint64_t programs,
                                       std::uint64_t& rest, std::uint64_t& over,
                                       std::uint64_t& carried) {
    const std::uint64_t left = Growth(interface, programs);
    carried = std::min(bytes, left);
    rest = left - carried;
    over = Growth(programs, interface);
    // An excess that outlasts two ticks of the interface's bytes is no lag
    // (a program talking through another interface): it is said as over in
    // each tick and not carried on without end.
    bytes = std::min(SumSaturated(bytes - carried, over), SumSaturated(interface, lastInterface));
    lastInterface = interface;
}

void MachineIPv4Addresses(std::vector<TProgramAccountant::LocalAddress>& addresses) {
    TMibIPAddrArray table;
    GetMibIPAddrArray(table);
    for (const auto& row : table)
        addresses.push_back({row.dwAddr, row.dwIndex});
}

std::vector<std::uint32_t> SampledInterfaces(const TKorvaneNetMonitor& monitor,
                                             std::int32_t chosen) {
    std::vector<std::uint32_t> indexes;
    if (chosen >= 0)
        indexes.push_back(static_cast<std::uint32_t>(chosen));
    else if (chosen == -1)
        for (const TKorvaneTraffic* traffic : monitor.Counted())
            indexes.push_back(traffic->Index);
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

TProgramAccountant::TProgramAccountant(ITcpSocketSource& source, IProgramNamer& namer)
    : source(source), namer(namer) {}

TProgramTick TProgramAccountant::Tick(std::uint64_t interfaceDown, std::uint64_t interfaceUp,
                                      const std::vector<std::uint32_t>* interfaces) {
    tickInterfaces = interfaces;
    // Closings first: a socket that closed since the last dump is still
    // followed (kept one tick past its last dump), so its cookie matches.
    if (!source.DrainClosed([this](const TcpSocketRecord& socket) { Closed(socket); }))
        ++lostClosings;

    // A tick in which the interface moved nothing needs no dump: no socket
    // that crosses it grew (the dump costs the kernel a walk over its whole
    // socket table, so an idle meter then costs what it costs without this).
    // The counts are cumulative: what a skipped tick missed, the next dump
    // finds.
    if (dumped && interfaceDown == 0 && interfaceUp == 0)
        return MakeTick(interfaceDown, interfaceUp);
    lastError = source.Dump(dump);
    if (lastError == 0) {
        ++dumps;
        if (LocalAddresses) {
            addresses.clear();
            LocalAddresses(addresses);
            std::sort(addresses.begin(), addresses.end());
        }
        namer.BeginTick();
        // Sockets new to this dump first: both ends of a connection inside
        // this machine are new together, so their pairs are found among them.
        fresh.clear();
        for (const TcpSocketRecord& socket : dump)
            if (Countable(socket) && IsNew(socket))
                fresh.push_back(&socket);
        FindPairs();
        for (const TcpSocketRecord& socket : dump) {
            if (!Countable(socket))
                continue;
            const bool isNew = IsNew(socket);
            SocketState& state = sockets[socket.cookie];
            if (isNew)
                Follow(state, socket);
            Grow(state, socket.bytesReceived, socket.bytesAcked);
            state.seen = dumps;
        }
        dumped = true;
        // Sockets missing from two dumps in a row are forgotten; their
        // closing notification, had it come, would have come by now.
        std::erase_if(sockets, [&](const auto& entry) { return entry.second.seen + 1 < dumps; });
    }
    return MakeTick(interfaceDown, interfaceUp);
}

void TProgramAccountant::Closed(const TcpSocketRecord& socket) {
    const auto found = sockets.find(socket.cookie);
    if (found == sockets.end())
        return;
    if (socket.hasCounters)
        Grow(found->second, socket.bytesReceived, socket.bytesAcked);
    sockets.erase(found);
}

bool TProgramAccountant::Countable(const TcpSocketRecord& socket) {
    // Listening sockets move no bytes; TIME_WAIT ones carry no counts.
    return socket.hasCounters && socket.state != TCP_LISTEN;
}

bool TProgramAccountant::IsNew(const TcpSocketRecord& socket) const {
    const auto found = sockets.find(socket.cookie);
    // A cookie that comes back on another socket starts afresh.
    return found == sockets.end() ||
           (socket.inode != 0 && found->second.inode != 0 && socket.inode != found->second.inode);
}

void TProgramAccountant::FindPairs() {
    paired.clear();
    if (fresh.size() < 2)
        return;
    std::unordered_multimap<std::uint64_t, const TcpSocketRecord*> byPorts;
    for (const TcpSocketRecord* socket : fresh)
        byPorts.emplace(std::uint64_t{socket->localPort} << 16 | socket->remotePort, socket);
    for (const TcpSocketRecord* socket : fresh) {
        const auto [first, last] =
            byPorts.equal_range(std::uint64_t{socket->remotePort} << 16 | socket->localPort);
        for (auto other = first; other != last; ++other)
            if (Reversed(*socket, *other->second))
                paired.insert(socket->cookie);
    }
}

void TProgramAccountant::Follow(SocketState& state, const TcpSocketRecord& socket) {
    state.inode = socket.inode;
    state.program = -1;
    // The first dump finds sockets that moved bytes before the meter ran.
    state.down = dumped ? 0 : socket.bytesReceived;
    state.up = dumped ? 0 : socket.bytesAcked;
    state.interface = 0;
    std::uint32_t local = 0;
    if (IPv4Of(socket.family, socket.localAddress, local)) {
        const auto found =
            std::lower_bound(addresses.begin(), addresses.end(), LocalAddress{local, 0});
        if (found != addresses.end() && found->address == local)
            state.interface = found->index;
    }
    if (paired.contains(socket.cookie) || IsLocal(socket))
        return;
    if (auto use = namer.Name(socket))
        state.program = ProgramIndex(std::move(*use));
}

void TProgramAccountant::Grow(SocketState& state, std::uint64_t down, std::uint64_t up) {
    // A socket of another interface than the tick's keeps its counts moving
    // but adds nothing.
    const bool counted =
        !tickInterfaces || state.interface == 0 ||
        std::binary_search(tickInterfaces->begin(), tickInterfaces->end(), state.interface);
    if (state.program >= 0 && counted) {
        TProgramUse& program = programs[static_cast<std::size_t>(state.program)];
        const std::uint64_t moved = Growth(down, state.down) + Growth(up, state.up);
        if (moved != 0 && program.DownBytes + program.UpBytes == 0)
            movedThisTick.push_back(state.program);
        program.DownBytes += Growth(down, state.down);
        program.UpBytes += Growth(up, state.up);
    }
    state.down = down;
    state.up = up;
}

bool TProgramAccountant::IsLocal(const TcpSocketRecord& socket) const {
    if (IsLoopback(socket.family, socket.remoteAddress))
        return true;
    std::uint32_t local = 0, remote = 0;
    return IPv4Of(socket.family, socket.localAddress, local) &&
           IPv4Of(socket.family, socket.remoteAddress, remote) &&
           std::binary_search(addresses.begin(), addresses.end(), LocalAddress{local, 0}) &&
           std::binary_search(addresses.begin(), addresses.end(), LocalAddress{remote, 0});
}

int TProgramAccountant::ProgramIndex(TProgramUse&& use) {
    const auto [entry, inserted] =
        programByKey.try_emplace(use.Key, static_cast<int>(programs.size()));
    if (inserted) {
        use.DownBytes = use.UpBytes = 0;
        programs.push_back(std::move(use));
    }
    return entry->second;
}

TProgramTick TProgramAccountant::MakeTick(std::uint64_t interfaceDown, std::uint64_t interfaceUp) {
    TProgramTick tick;
    tick.InterfaceDownBytes = interfaceDown;
    tick.InterfaceUpBytes = interfaceUp;
    std::uint64_t down = 0, up = 0;
    tick.Rows.reserve(movedThisTick.size() + 1);
    for (const int index : movedThisTick) {
        TProgramUse& program = programs[static_cast<std::size_t>(index)];
        down += program.DownBytes;
        up += program.UpBytes;
        tick.Rows.push_back(program);
        program.DownBytes = program.UpBytes = 0;
    }
    movedThisTick.clear();
    std::stable_sort(tick.Rows.begin(), tick.Rows.end(), [](const auto& a, const auto& b) {
        return a.DownBytes + a.UpBytes > b.DownBytes + b.UpBytes;
    });
    TProgramUse rest;
    rest.Key = "unattributed";
    rest.Name = UnattributedName;
    rest.Kind = TProgramKind::Unattributed;
    owedDown.Settle(interfaceDown, down, rest.DownBytes, tick.OverDownBytes, tick.CarriedDownBytes);
    owedUp.Settle(interfaceUp, up, rest.UpBytes, tick.OverUpBytes, tick.CarriedUpBytes);
    tick.Rows.push_back(std::move(rest));
    return tick;
}

} // namespace kz
