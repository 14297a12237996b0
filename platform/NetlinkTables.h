#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "NetlinkRowWriter.h"
#include "NetlinkSocket.h"
#include "NetworkTables.h"

namespace kz::platform {

// The interface and address tables read from the kernel over rtnetlink, in
// the network namespace of the thread that creates the object.
//
// Each tick's counters come from one RTM_GETSTATS dump (counters and index
// only: cheap). The rest of a row (name, address, type, MTU, states, speed,
// master) comes from a cache refreshed with RTM_GETLINK and the sysfs speed
// file only when the set of indexes changes or the kernel announces a link
// change on the event socket, which every read drains without blocking. A
// kernel without RTM_GETSTATS is read with RTM_GETLINK and its statistics
// attributes instead. The address table is read again only after the kernel
// announced an address change.
//
// A row's dwInstance changes when the kernel announced the deletion of its
// index (RTM_DELLINK) and the index came back, and, after notifications
// were lost, when either byte counter of the index went down: the counters
// then belong to a new interface.
class TNetlinkTables : public INetworkTables {
public:
    struct Options {
        bool useGetStats = true; // false: always read counters with RTM_GETLINK
        // The event socket's receive buffer in bytes; 0 for the system's
        // default. A small one loses notifications under load.
        int eventBuffer = 0;
    };
    TNetlinkTables();
    explicit TNetlinkTables(Options options);

    std::uint32_t GetIfTable(MIB_IFTABLE* table, std::uint32_t& size, bool sort) override;
    std::uint32_t GetIpAddrTable(MIB_IPADDRTABLE* table, std::uint32_t& size, bool sort) override;
    // Dumped again only after a route, link or address change was announced
    // (the kernel removes routes without a word when their link goes down)
    // or notifications were lost.
    std::uint32_t GetDefaultRoutes(std::vector<DefaultRoute>& routes) override;

    // errno value of the last failed read, 0 after a good one.
    int LastError() const { return lastError; }
    // Whether counters are read with RTM_GETSTATS (false after the kernel
    // refused it).
    bool UsesGetStats() const { return useGetStats; }
    // How many times the identity cache has been rebuilt.
    int IdentityRefreshes() const { return refreshes; }
    // How many times notifications were found lost.
    int LostEvents() const { return lostEvents; }
    // How many times the routes have been dumped.
    int RouteRefreshes() const { return routeRefreshes; }
    // Rows the last fill wrote whole; the others had their counters
    // refreshed in place.
    std::size_t WholeRowsWritten() const { return rowWriter.WholeRows(); }

private:
    // identity points into the cache.
    using Reading = TNetlinkRowWriter::Reading;

    int ReadInterfaces();
    int ReadWithGetStats(bool& changed);
    int ReadWithGetLink(bool& changed);
    // Matches the readings with the cache, rebuilding it first when changed.
    int MatchIdentities(bool changed);
    int RefreshIdentities();
    int ReadAddresses();
    int ReadRoutes();
    // Reads the pending notifications and marks what they make stale.
    void DrainEvents();
    // DrainEvents unless that ran a moment ago (in the same tick).
    void DrainEventsOnce();

    TNetlinkSocket requests;
    TNetlinkSocket events;
    bool useGetStats;
    bool identitiesStale = true;
    bool addressesStale = true;
    bool routesStale = true;
    std::chrono::steady_clock::time_point drained;
    int routeRefreshes = 0;
    std::vector<DefaultRoute> defaultRoutes;
    // Notifications were lost since the last interface read.
    bool eventsLost = false;
    int lostEvents = 0;
    // Indexes the kernel announced deleted since the cache was last built.
    std::vector<std::uint32_t> deleted;
    std::uint32_t lastInstance = 0;
    std::uint32_t lastIdentity = 0;
    int refreshes = 0;
    int lastError = 0;
    // Interface index -> a row holding the interface's identity.
    std::unordered_map<std::uint32_t, MIB_IFROW> identities;
    // Changes whenever an identity row is built, changed or dropped: rows
    // written from the cache before may be refreshed in place only while it
    // stays the same.
    std::uint64_t identityGeneration = 0;
    TNetlinkRowWriter rowWriter;

    // The snapshot a size query read, kept for the fill call that follows
    // at once, so that both see the same table. Invariant: a reading's
    // identity is nullptr or the cache's row of its index; whatever rebuilds
    // the cache matches the readings again.
    std::vector<Reading> readings;
    bool readingsPending = false;
    std::chrono::steady_clock::time_point readingsTaken;
    std::vector<MIB_IPADDRROW> addresses;
    bool addressesPending = false;
    std::chrono::steady_clock::time_point addressesTaken;
};

} // namespace kz::platform
