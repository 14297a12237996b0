#pragma once

// Scripted interface and address tables installed in place of the kernel's,
// so that the engine can be driven through odd answers without a kernel.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "NetworkTables.h"

namespace kz::test {

inline platform::MIB_IFROW MakeRow(std::uint32_t index, std::uint64_t in, std::uint64_t out,
                                   const std::string& description = "eth",
                                   std::uint32_t type = platform::IF_TYPE_ETHERNET_CSMACD,
                                   std::uint64_t speed = 100000000) {
    platform::MIB_IFROW row{};
    row.dwIndex = index;
    row.dwType = type;
    row.dwSpeed = speed;
    row.dwInOctets = in;
    row.dwOutOctets = out;
    row.dwPhysAddrLen = 6;
    for (std::uint8_t i = 0; i < 6; ++i)
        row.bPhysAddr[i] = static_cast<std::uint8_t>(0x10 * i + index);
    const std::size_t length = std::min<std::size_t>(description.size(), sizeof(row.bDescr) - 1);
    std::memcpy(row.bDescr, description.data(), length);
    row.dwDescrLen = static_cast<std::uint32_t>(length + 1);
    return row;
}

inline platform::MIB_IPADDRROW MakeAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                           std::uint8_t d, std::uint32_t index) {
    platform::MIB_IPADDRROW row{};
    row.dwAddr = a | (b << 8) | (c << 16) | (static_cast<std::uint32_t>(d) << 24);
    row.dwIndex = index;
    return row;
}

// A table of rows answering the size protocol like the platform, with
// scripted deviations. Installed for its lifetime.
template <typename Table, typename Row> struct ScriptedTable {
    std::vector<Row> rows;
    // Answers forced on the next calls, one per call, before anything else.
    std::deque<std::uint32_t> forcedAnswers;
    // Rows appended between a size query and the fill call that follows.
    std::vector<Row> growBeforeFill;
    // A row count written in place of the true one (a lying platform).
    std::int64_t claimedCount = -1;
    int calls = 0;

    std::uint32_t Answer(Table* table, std::uint32_t& size) {
        ++calls;
        if (!forcedAnswers.empty()) {
            const std::uint32_t answer = forcedAnswers.front();
            forcedAnswers.pop_front();
            if (answer == platform::ERROR_INSUFFICIENT_BUFFER)
                size = Needed();
            return answer;
        }
        if (table == nullptr || size < Needed()) {
            size = Needed();
            if (!growBeforeFill.empty()) {
                rows.insert(rows.end(), growBeforeFill.begin(), growBeforeFill.end());
                growBeforeFill.clear();
            }
            return platform::ERROR_INSUFFICIENT_BUFFER;
        }
        const auto count = static_cast<std::uint32_t>(
            claimedCount >= 0 ? claimedCount : static_cast<std::int64_t>(rows.size()));
        std::memcpy(table, &count, sizeof(count));
        if (!rows.empty())
            std::memcpy(reinterpret_cast<std::byte*>(table) + offsetof(Table, table), rows.data(),
                        rows.size() * sizeof(Row));
        return platform::NO_ERROR;
    }
    std::uint32_t Needed() const {
        return static_cast<std::uint32_t>(offsetof(Table, table) + rows.size() * sizeof(Row));
    }
};

class ScriptedTables : public platform::INetworkTables {
public:
    ScriptedTables() { previous = platform::SetNetworkTables(this); }
    ~ScriptedTables() override { platform::SetNetworkTables(previous); }
    ScriptedTables(const ScriptedTables&) = delete;
    ScriptedTables& operator=(const ScriptedTables&) = delete;

    std::uint32_t GetIfTable(platform::MIB_IFTABLE* table, std::uint32_t& size, bool) override {
        return interfaces.Answer(table, size);
    }
    std::uint32_t GetIpAddrTable(platform::MIB_IPADDRTABLE* table, std::uint32_t& size,
                                 bool) override {
        return addresses.Answer(table, size);
    }

    std::uint32_t GetDefaultRoutes(std::vector<platform::DefaultRoute>& out) override {
        out = routes;
        return platform::NO_ERROR;
    }

    ScriptedTable<platform::MIB_IFTABLE, platform::MIB_IFROW> interfaces;
    std::vector<platform::DefaultRoute> routes;
    ScriptedTable<platform::MIB_IPADDRTABLE, platform::MIB_IPADDRROW> addresses;

private:
    platform::INetworkTables* previous = nullptr;
};

} // namespace kz::test
