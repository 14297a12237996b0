#include "NetlinkTables.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetlinkMessages.h"
#include "NetlinkRows.h"

namespace kz::platform {

namespace {

// A size query's snapshot serves only a fill call that follows at once.
constexpr auto PendingLifetime = std::chrono::milliseconds(100);

std::string ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[64];
    ssize_t length;
    do
        length = ::read(fd, text, sizeof(text));
    while (length < 0 && errno == EINTR);
    ::close(fd);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// sysfs shows the interfaces of the namespace it was mounted in; an
// interface it does not know reads as speed 0 and not wireless.
std::uint64_t LinkSpeed(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return 0;
    return netlink::SpeedFromText(ReadSmallFile("/sys/class/net/" + name + "/speed"));
}

bool IsWireless(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    return ::access(("/sys/class/net/" + name + "/wireless").c_str(), F_OK) == 0;
}

std::byte* RowsOf(void* table) {
    return static_cast<std::byte*>(table) + sizeof(std::uint32_t);
}

bool StillPending(bool pending, std::chrono::steady_clock::time_point taken) {
    return pending && std::chrono::steady_clock::now() - taken < PendingLifetime;
}

// Dumps the table that a request of the given type asks for, with the
// socket's retrying dump routine.
template <typename Request>
int DumpRetrying(TNetlinkSocket& socket, std::uint16_t type, const Request& request,
                 const std::function<void()>& restart, const netlink::MessageSink& sink) {
    return socket.DumpRetrying(type, &request, sizeof(request), restart, sink);
}

} // namespace

TNetlinkTables::TNetlinkTables() : TNetlinkTables(Options{}) {}

TNetlinkTables::TNetlinkTables(Options options)
    : events(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                 RTMGRP_IPV6_ROUTE,
             options.eventBuffer),
      useGetStats(options.useGetStats) {}

std::uint32_t TNetlinkTables::GetIfTable(MIB_IFTABLE* table, std::uint32_t& size, bool sort) {
    // A size query always reads afresh; a fill call right after one uses
    // what that query read.
    if (table == nullptr || !StillPending(readingsPending, readingsTaken)) {
        lastError = ReadInterfaces();
        if (lastError != 0) {
            readingsPending = false;
            return ERROR_NOT_SUPPORTED;
        }
        readingsTaken = std::chrono::steady_clock::now();
    }
    readingsPending = false;

    const std::size_t needed = offsetof(MIB_IFTABLE, table) + readings.size() * sizeof(MIB_IFROW);
    if (table == nullptr || size < needed) {
        size = static_cast<std::uint32_t>(needed);
        readingsPending = true;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    if (sort)
        std::sort(readings.begin(), readings.end(),
                  [](const Reading& a, const Reading& b) { return a.index < b.index; });
    rowWriter.Write(table, readings, identityGeneration);
    return NO_ERROR;
}

std::uint32_t TNetlinkTables::GetIpAddrTable(MIB_IPADDRTABLE* table, std::uint32_t& size,
                                             bool sort) {
    // A size query reads afresh when the kernel announced a change; a fill
    // call right after one uses what that query read.
    if (table == nullptr || !StillPending(addressesPending, addressesTaken)) {
        DrainEventsOnce();
        if (addressesStale) {
            lastError = ReadAddresses();
            if (lastError != 0) {
                addressesPending = false;
                return ERROR_NOT_SUPPORTED;
            }
            addressesStale = false;
        }
        addressesTaken = std::chrono::steady_clock::now();
    }
    addressesPending = false;

    const std::size_t needed =
        offsetof(MIB_IPADDRTABLE, table) + addresses.size() * sizeof(MIB_IPADDRROW);
    if (table == nullptr || size < needed) {
        size = static_cast<std::uint32_t>(needed);
        addressesPending = true;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    const auto dotted = [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
        return netlink::DottedOrderKey(a.dwAddr) < netlink::DottedOrderKey(b.dwAddr);
    };
    // The cache stays sorted between changes: every tick asks for it.
    if (sort && !std::is_sorted(addresses.begin(), addresses.end(), dotted))
        std::stable_sort(addresses.begin(), addresses.end(), dotted);
    const auto count = static_cast<std::uint32_t>(addresses.size());
    std::memcpy(table, &count, sizeof(count));
    if (!addresses.empty())
        std::memcpy(RowsOf(table), addresses.data(), addresses.size() * sizeof(MIB_IPADDRROW));
    return NO_ERROR;
}

void TNetlinkTables::DrainEventsOnce() {
    if (std::chrono::steady_clock::now() - drained >= PendingLifetime)
        DrainEvents();
}

void TNetlinkTables::DrainEvents() {
    drained = std::chrono::steady_clock::now();
    const TNetlinkSocket::Drained drained = events.Drain([this](const nlmsghdr& message) {
        switch (message.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK: {
            identitiesStale = true;
            routesStale = true;
            std::uint32_t index = 0;
            bool gone = false;
            if (netlink::ParseLinkEvent(message, index, gone) && gone)
                deleted.push_back(index);
            break;
        }
        case RTM_NEWADDR:
        case RTM_DELADDR:
            addressesStale = true;
            routesStale = true;
            break;
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            routesStale = true;
            break;
        default:
            break;
        }
    });
    if (drained.lost) {
        // Anything may have changed, deletions included.
        identitiesStale = true;
        addressesStale = true;
        routesStale = true;
        eventsLost = true;
        ++lostEvents;
    }
}

int TNetlinkTables::ReadInterfaces() {
    DrainEvents();
    // After lost notifications, a counter that went down is the only sign
    // left of an index given to a new interface.
    const bool lost = eventsLost;
    std::unordered_map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> before;
    if (lost)
        for (const Reading& reading : readings)
            before.emplace(reading.index,
                           std::pair(reading.counters.inOctets, reading.counters.outOctets));

    bool changed = identitiesStale;
    int error = EOPNOTSUPP;
    if (useGetStats) {
        error = ReadWithGetStats(changed);
        // A kernel without RTM_GETSTATS (before 4.7) refuses the request.
        if (error == EOPNOTSUPP || error == EINVAL || error == ENOSYS)
            useGetStats = false;
    }
    if (!useGetStats)
        error = ReadWithGetLink(changed);
    if (error == 0)
        error = MatchIdentities(changed);
    if (error != 0)
        return error;

    if (lost) {
        eventsLost = false;
        for (const Reading& reading : readings) {
            const auto found = before.find(reading.index);
            if (found == before.end() || (reading.counters.inOctets >= found->second.first &&
                                          reading.counters.outOctets >= found->second.second))
                continue;
            identities.at(reading.index).dwInstance = ++lastInstance;
            ++identityGeneration;
        }
    }
    return 0;
}

int TNetlinkTables::ReadWithGetStats(bool& changed) {
    if_stats_msg request{};
    request.family = AF_UNSPEC;
    request.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);

    // Each reading is overwritten in place. The kernel dumps in the same
    // order tick after tick, so the reading at a position usually holds the
    // same interface and its identity already; the map is searched only
    // where the index differs.
    std::size_t count = 0;
    const int error = DumpRetrying(
        requests, RTM_GETSTATS, request, [&] { count = 0; },
        [&](const nlmsghdr& message) {
            if (count == readings.size())
                readings.push_back(Reading{0, nullptr, {}});
            // Filled in its place; a message that is not a reading leaves
            // the place unused.
            Reading& reading = readings[count];
            std::uint32_t index = 0;
            netlink::LinkCounters counters;
            if (!netlink::ParseStats(message, index, counters))
                return;
            netlink::SetRowCounters(reading.counters, counters);
            ++count;
            if (reading.index != index || !reading.identity) {
                const auto found = identities.find(index);
                reading.index = index;
                reading.identity = found == identities.end() ? nullptr : &found->second;
                changed = changed || !reading.identity;
            }
        });
    readings.resize(count);
    return error;
}

int TNetlinkTables::ReadWithGetLink(bool& changed) {
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    return DumpRetrying(
        requests, RTM_GETLINK, request, [this] { readings.clear(); },
        [&](const nlmsghdr& message) {
            netlink::LinkMessage link;
            if (!netlink::ParseLink(message, link))
                return;
            const auto found = identities.find(link.index);
            readings.push_back(
                Reading{link.index, found == identities.end() ? nullptr : &found->second, {}});
            changed = changed || found == identities.end();
            netlink::SetRowCounters(readings.back().counters, link.counters);
        });
}

int TNetlinkTables::MatchIdentities(bool changed) {
    if (!changed && readings.size() == identities.size())
        return 0;
    // The set of interfaces changed, or the kernel announced a link change:
    // one RTM_GETLINK dump rebuilds the cache and the rows are matched
    // against it again. An interface that appeared after the counters were
    // read waits for the next tick; one that left in between is dropped.
    if (const int refreshError = RefreshIdentities(); refreshError != 0)
        return refreshError;
    std::erase_if(readings, [this](Reading& reading) {
        const auto found = identities.find(reading.index);
        reading.identity = found == identities.end() ? nullptr : &found->second;
        return reading.identity == nullptr;
    });
    return 0;
}

int TNetlinkTables::RefreshIdentities() {
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    std::unordered_map<std::uint32_t, MIB_IFROW> fresh;
    const int error = DumpRetrying(
        requests, RTM_GETLINK, request, [&] { fresh.clear(); },
        [&](const nlmsghdr& message) {
            netlink::LinkMessage link;
            if (!netlink::ParseLink(message, link))
                return;
            netlink::FillIdentity(fresh[link.index], link, LinkSpeed(link.name),
                                  IsWireless(link.name));
        });
    if (error != 0)
        return error;
    // An index keeps its instance unless it is new to the cache or the
    // kernel deleted it since; its identity stamp while nothing in the row
    // changed.
    std::sort(deleted.begin(), deleted.end());
    for (auto& [index, row] : fresh) {
        const auto old = identities.find(index);
        if (old == identities.end() || std::binary_search(deleted.begin(), deleted.end(), index)) {
            row.dwInstance = ++lastInstance;
            row.dwIdentity = ++lastIdentity;
            continue;
        }
        row.dwInstance = old->second.dwInstance;
        row.dwIdentity = old->second.dwIdentity;
        if (std::memcmp(&row, &old->second, sizeof(row)) != 0)
            row.dwIdentity = ++lastIdentity;
    }
    deleted.clear();
    // The readings point into the old cache: the caller matches them again.
    identities.swap(fresh);
    ++identityGeneration;
    identitiesStale = false;
    ++refreshes;
    return 0;
}

std::uint32_t TNetlinkTables::GetDefaultRoutes(std::vector<DefaultRoute>& routes) {
    // A tick asks for the interfaces first, which drained the events: a
    // change announced since then is met at the next tick.
    DrainEventsOnce();
    if (routesStale) {
        lastError = ReadRoutes();
        if (lastError != 0) {
            routes.clear();
            return ERROR_NOT_SUPPORTED;
        }
        routesStale = false;
    }
    routes = defaultRoutes;
    return NO_ERROR;
}

int TNetlinkTables::ReadRoutes() {
    int error = 0;
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        rtmsg request{};
        request.rtm_family = family;
        error = DumpRetrying(
            requests, RTM_GETROUTE, request,
            [&] {
                std::erase_if(defaultRoutes,
                              [family](const DefaultRoute& r) { return r.family == family; });
            },
            [&](const nlmsghdr& message) { netlink::ParseDefaultRoute(message, defaultRoutes); });
        // A kernel without IPv6 has no routes of it to dump.
        if (error == EAFNOSUPPORT && family == AF_INET6)
            error = 0;
        if (error != 0)
            return error;
    }
    ++routeRefreshes;
    return 0;
}

int TNetlinkTables::ReadAddresses() {
    ifaddrmsg request{};
    request.ifa_family = AF_INET;
    return DumpRetrying(
        requests, RTM_GETADDR, request, [this] { addresses.clear(); },
        [&](const nlmsghdr& message) {
            MIB_IPADDRROW row;
            if (netlink::ParseAddress(message, row))
                addresses.push_back(row);
        });
}

} // namespace kz::platform
