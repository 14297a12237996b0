#include "NetworkTables.h"

#include "NetlinkTables.h"

namespace kz::platform {

namespace {

INetworkTables* installed = nullptr;

INetworkTables& KernelTables() {
    // Created on first use: it opens the netlink sockets of the calling
    // thread's network namespace and keeps them for the life of the process.
    static TNetlinkTables tables;
    return tables;
}

INetworkTables& Current() {
    return installed ? *installed : KernelTables();
}

} // namespace

INetworkTables* SetNetworkTables(INetworkTables* tables) {
    INetworkTables* previous = installed;
    installed = tables;
    return previous;
}

std::uint32_t GetIfTable(MIB_IFTABLE* table, std::uint32_t& size, bool sort) {
    return Current().GetIfTable(table, size, sort);
}

std::uint32_t GetIpAddrTable(MIB_IPADDRTABLE* table, std::uint32_t& size, bool sort) {
    return Current().GetIpAddrTable(table, size, sort);
}

std::uint32_t GetDefaultRoutes(std::vector<DefaultRoute>& routes) {
    return Current().GetDefaultRoutes(routes);
}

} // namespace kz::platform
