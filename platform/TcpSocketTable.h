#pragma once

#include <functional>
#include <vector>

#include "NetlinkMessages.h"
#include "NetlinkSocket.h"

namespace kz::platform {

// The TCP sockets of the calling thread's network namespace, every user's,
// read over the socket-diagnostics netlink family without privileges: a dump
// of IPv4 and IPv6 sockets with their byte counts, owner, inode, cookie and
// cgroup, and the notifications of sockets that closed (their final counts
// and cookie), read without blocking.
class TTcpSocketTable {
public:
    // singleWalk: ask with the older request form first, which walks the
    // kernel's table once for both families (one request per family after
    // the kernel refused it, or when false).
    explicit TTcpSocketTable(bool singleWalk = true);
    // The inet_diag states bit mask a dump asks for.
    static std::uint32_t DumpedStates();

    // Replaces sockets with every TCP socket of both families that can
    // carry byte counts (not listening, not TIME_WAIT, not a request).
    // Returns 0 or an errno value (sockets then holds what was read before
    // the failure).
    int Dump(std::vector<netlink::TcpSocketRecord>& sockets);
    // Hands each socket that closed since the last call to sink, as it is
    // read (a burst of closings needs no room of its own). False when some
    // notifications were lost (the socket's buffer overran) or the
    // subscription could not be made.
    using ClosedSink = std::function<void(const netlink::TcpSocketRecord& socket)>;
    bool DrainClosed(const ClosedSink& sink);

    // False when the destroy groups could not be joined.
    bool Subscribed() const { return closedEvents.Valid(); }
    // Whether dumps use the older request form.
    bool SingleWalk() const { return singleWalk; }

private:
    int DumpBothFamilies(std::vector<netlink::TcpSocketRecord>& sockets);
    int DumpEachFamily(std::vector<netlink::TcpSocketRecord>& sockets);

    TNetlinkSocket requests;
    TNetlinkSocket closedEvents;
    bool singleWalk;
};

} // namespace kz::platform
