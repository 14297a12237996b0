#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NetlinkMessages.h"
#include "ProgramNamer.h"
#include "ProgramUse.h"

namespace kz {

class TKorvaneNetMonitor;

// Where the TCP sockets come from: the kernel's socket table, or a script.
class ITcpSocketSource {
public:
    virtual ~ITcpSocketSource() = default;
    // Replaces sockets with every TCP socket; 0 or an errno value.
    virtual int Dump(std::vector<platform::netlink::TcpSocketRecord>& sockets) = 0;
    // Hands each socket that closed since the last call to sink; false when
    // some were lost.
    using ClosedSink = std::function<void(const platform::netlink::TcpSocketRecord& socket)>;
    virtual bool DrainClosed(const ClosedSink& sink) = 0;
};

// Turns the growth of every TCP socket's byte counts into per-program bytes,
// once a tick. Each socket's last counts are kept by its cookie; a socket
// that closed gives its final counts in its destroy notification, matched by
// the cookie (one that opened and closed between two dumps is not matched:
// its bytes stay in the remainder). The sockets of the first dump count from
// their counts then; later ones from zero. A count that goes down gives no
// growth. A tick in which the interface moved nothing is not dumped.
// Sockets whose both ends are on this machine (loopback, two of its IPv4
// addresses, or both ends in the dump) are left out.
//
// The tick's rows are the programs that moved bytes, largest first, then
// one Unattributed row: the interface's bytes that no program accounts for,
// less what the programs counted beyond the interface in the ticks before
// (see TProgramTick).
class TProgramAccountant {
public:
    TProgramAccountant(ITcpSocketSource& source, IProgramNamer& namer);

    // One tick: the interface's bytes of the tick in, the programs' out.
    // interfaces: the indexes of the interfaces whose bytes those are (the
    // watched one, or those "All Interfaces" sums), sorted; a socket whose
    // local IPv4 address belongs to another interface is not counted in the
    // tick. nullptr: every socket counts.
    TProgramTick Tick(std::uint64_t interfaceDown, std::uint64_t interfaceUp,
                      const std::vector<std::uint32_t>* interfaces = nullptr);

    // An IPv4 address of this machine (network order, as the address
    // table's rows hold it) and the index of its interface.
    struct LocalAddress {
        std::uint32_t address = 0;
        std::uint32_t index = 0;
        bool operator<(const LocalAddress& other) const { return address < other.address; }
    };
    // The machine's IPv4 addresses, asked at every dump. None unless set.
    std::function<void(std::vector<LocalAddress>& addresses)> LocalAddresses;

    // errno value of the last failed dump, 0 after a good one.
    int LastError() const { return lastError; }
    // How many dumps have succeeded.
    std::uint64_t Dumps() const { return dumps; }
    // How many sockets are followed now.
    std::size_t Followed() const { return sockets.size(); }
    // How many times closed-socket notifications were found lost.
    int LostClosings() const { return lostClosings; }

    static constexpr const char* UnattributedName =
        "Unattributed (UDP, QUIC, headers, short connections)";

private:
    struct SocketState {
        std::uint32_t inode = 0;
        std::uint64_t down = 0;      // bytes received, as last read
        std::uint64_t up = 0;        // bytes acknowledged, as last read
        int program = -1;            // index in programs; -1: unnamed or local
        std::uint32_t interface = 0; // of its local IPv4 address; 0: not known
        std::uint64_t seen = 0;      // the last dump that held it (Dumps())
    };
    static bool Countable(const platform::netlink::TcpSocketRecord& socket);
    bool IsNew(const platform::netlink::TcpSocketRecord& socket) const;
    // Fills paired with the fresh sockets whose other end is fresh too.
    void FindPairs();
    // Starts following a socket first seen in this tick's dump.
    void Follow(SocketState& state, const platform::netlink::TcpSocketRecord& socket);
    void Grow(SocketState& state, std::uint64_t down, std::uint64_t up);
    void Closed(const platform::netlink::TcpSocketRecord& socket);
    bool IsLocal(const platform::netlink::TcpSocketRecord& socket) const;
    int ProgramIndex(TProgramUse&& use);
    TProgramTick MakeTick(std::uint64_t interfaceDown, std::uint64_t interfaceUp);

    // What the programs counted beyond the interface's bytes and no later
    // remainder has yet taken back, per direction.
    struct TOwed {
        std::uint64_t bytes = 0;
        std::uint64_t lastInterface = 0; // the interface's bytes of the tick before
        // One tick: the remainder, the excess and what was taken back.
        void Settle(std::uint64_t interface, std::uint64_t programs, std::uint64_t& rest,
                    std::uint64_t& over, std::uint64_t& carried);
    };
    TOwed owedDown;
    TOwed owedUp;

    ITcpSocketSource& source;
    IProgramNamer& namer;
    std::unordered_map<std::uint64_t, SocketState> sockets;
    // Every program seen, its bytes of the current tick in DownBytes/UpBytes.
    std::vector<TProgramUse> programs;
    std::unordered_map<std::string, int> programByKey;
    std::vector<int> movedThisTick;
    std::uint64_t dumps = 0;
    bool dumped = false; // a dump has succeeded: new sockets count from zero
    int lastError = 0;
    int lostClosings = 0;
    // Kept between ticks only so that their storage is reused.
    std::vector<platform::netlink::TcpSocketRecord> dump;
    std::vector<LocalAddress> addresses;
    // The interfaces of the current tick; nullptr: all.
    const std::vector<std::uint32_t>* tickInterfaces = nullptr;
    // The tuples of the sockets new in this tick, to find both ends of a
    // connection inside this machine.
    std::vector<const platform::netlink::TcpSocketRecord*> fresh;
    std::unordered_set<std::uint64_t> paired;
};

// Appends the IPv4 addresses of this machine's interfaces (the address
// table's), for LocalAddresses.
void MachineIPv4Addresses(std::vector<TProgramAccountant::LocalAddress>& addresses);

// The interfaces whose bytes make the monitor's sample for the chosen
// interface (-1: the sum of those it counted in its last tick), sorted.
std::vector<std::uint32_t> SampledInterfaces(const TKorvaneNetMonitor& monitor,
                                             std::int32_t chosen);

} // namespace kz
