// The interface-table writer: rows refreshed in place only while the buffer,
// the identities and the order are those of the previous fill; whole rows
// otherwise. No kernel needed.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "NetlinkRowWriter.h"

namespace kz::platform {
namespace {

MIB_IFROW Identity(std::uint32_t index, const char* name) {
    MIB_IFROW row{};
    row.dwIndex = index;
    row.dwType = IF_TYPE_ETHERNET_CSMACD;
    row.dwMtu = 1500;
    for (std::size_t i = 0; name[i]; ++i)
        row.wszName[i] = static_cast<unsigned char>(name[i]);
    row.dwDescrLen = static_cast<std::uint32_t>(std::strlen(name) + 1);
    std::memcpy(row.bDescr, name, row.dwDescrLen);
    return row;
}

netlink::LinkCounters Counters(std::uint64_t bytes) {
    netlink::LinkCounters c;
    c.rxBytes = (1ULL << 32) + bytes; // all 64 bits reach the row
    c.txBytes = bytes * 2;
    c.rxPackets = bytes / 100 + 3;
    c.multicast = 3;
    c.txPackets = bytes / 50;
    c.rxDropped = 1;
    c.rxErrors = 5;
    c.txErrors = 7;
    c.txDropped = 11;
    return c;
}

// The row a reading must give, written here field by field rather than by
// the parser's own counter functions, so that a counter in the wrong field
// shows.
MIB_IFROW Expected(const MIB_IFROW& identity, const netlink::LinkCounters& c) {
    MIB_IFROW row = identity;
    row.dwInOctets = static_cast<decltype(row.dwInOctets)>(c.rxBytes);
    row.dwInUcastPkts = static_cast<std::uint32_t>(c.rxPackets - c.multicast);
    row.dwInNUcastPkts = static_cast<std::uint32_t>(c.multicast);
    row.dwInDiscards = static_cast<std::uint32_t>(c.rxDropped);
    row.dwInErrors = static_cast<std::uint32_t>(c.rxErrors);
    row.dwInUnknownProtos = 0;
    row.dwOutOctets = static_cast<decltype(row.dwOutOctets)>(c.txBytes);
    row.dwOutUcastPkts = static_cast<std::uint32_t>(c.txPackets);
    row.dwOutNUcastPkts = 0;
    row.dwOutDiscards = static_cast<std::uint32_t>(c.txDropped);
    row.dwOutErrors = static_cast<std::uint32_t>(c.txErrors);
    row.dwOutQLen = 0;
    return row;
}

// A caller's buffer of up to four rows, poisoned so that an unwritten byte
// shows.
struct Buffer {
    static constexpr std::size_t RowsAt = offsetof(MIB_IFTABLE, table) / 8;
    std::vector<std::uint64_t> words =
        std::vector<std::uint64_t>(RowsAt + 4 * sizeof(MIB_IFROW) / 8, 0xABABABABABABABABULL);
    MIB_IFTABLE* Table() { return reinterpret_cast<MIB_IFTABLE*>(words.data()); }
    MIB_IFROW& Row(std::size_t i) { return reinterpret_cast<MIB_IFROW*>(words.data() + RowsAt)[i]; }
};

TEST(RowWriter, WholeRowsUnlessTheSameBufferIdentitiesAndOrder) {
    const MIB_IFROW a = Identity(3, "kza"), b = Identity(7, "kzb"), c = Identity(9, "kzc");
    const MIB_IFROW* identities[] = {&a, &b, &c};
    const auto readings = [&](const std::vector<int>& order, std::uint64_t bytes) {
        std::vector<TNetlinkRowWriter::Reading> list;
        for (const int i : order) {
            list.push_back({identities[i]->dwIndex, identities[i], {}});
            netlink::SetRowCounters(list.back().counters, Counters(bytes + i));
        }
        return list;
    };

    const struct {
        const char* what;
        std::vector<int> order; // of the second fill; the first is a, b
        std::uint64_t generation;
        bool otherBuffer;
        bool countOverwritten;
        bool indexOverwritten; // of the second row
        std::vector<bool> whole;
    } cases[] = {
        {"same buffer, identities and order", {0, 1}, 1, false, false, false, {false, false}},
        {"identities rebuilt", {0, 1}, 2, false, false, false, {true, true}},
        {"order changed", {1, 0}, 1, false, false, false, {true, true}},
        {"another buffer", {0, 1}, 1, true, false, false, {true, true}},
        {"row count overwritten", {0, 1}, 1, false, true, false, {true, true}},
        {"a row's index overwritten", {0, 1}, 1, false, false, true, {false, true}},
        {"a row appended", {0, 1, 2}, 1, false, false, false, {false, false, true}},
        {"a row dropped", {0}, 1, false, false, false, {false}},
    };
    for (const auto& k : cases) {
        TNetlinkRowWriter writer;
        Buffer first, other;
        writer.Write(first.Table(), readings({0, 1}, 1000), 1);
        EXPECT_EQ(writer.WholeRows(), 2U) << k.what;
        // Marks the identity part of the written rows: only a whole write
        // puts the names back.
        for (std::size_t i = 0; i < 2; ++i) {
            first.Row(i).wszName[0] = u'#';
            first.Row(i).bDescr[0] = '#';
        }
        if (k.countOverwritten)
            first.Table()->dwNumEntries = 0;
        if (k.indexOverwritten)
            first.Row(1).dwIndex = 0;

        Buffer& target = k.otherBuffer ? other : first;
        const auto second = readings(k.order, 5000);
        writer.Write(target.Table(), second, k.generation);
        ASSERT_EQ(target.Table()->dwNumEntries, second.size()) << k.what;
        std::size_t wholeRows = 0;
        for (std::size_t i = 0; i < second.size(); ++i) {
            const std::uint64_t bytes = 5000 + k.order[i];
            MIB_IFROW expected = Expected(*second[i].identity, Counters(bytes));
            if (!k.whole[i]) {
                expected.wszName[0] = u'#';
                expected.bDescr[0] = '#';
            }
            wholeRows += k.whole[i];
            EXPECT_EQ(std::memcmp(&target.Row(i), &expected, sizeof(MIB_IFROW)), 0)
                << k.what << ", row " << i;
            EXPECT_EQ(target.Row(i).dwInOctets, (1ULL << 32) + bytes) << k.what;
            EXPECT_EQ(target.Row(i).dwOutOctets, 2 * bytes) << k.what;
            EXPECT_EQ(target.Row(i).dwInUcastPkts, bytes / 100) << k.what;
        }
        EXPECT_EQ(writer.WholeRows(), wholeRows) << k.what;
    }
}

} // namespace
} // namespace kz::platform
