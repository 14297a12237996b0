#pragma once

// A table of dump answers for the walk: each row builds one datagram, and
// says what the walk must end in and what the sink must have been handed.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetlinkDatagram.h"
#include "NetlinkWalk.h"

namespace kz::platform::netlink::test {

struct WalkRow {
    const char* what;
    std::function<void(Datagram&)> build;
    DumpState state;
    int error;
    const char* delivered; // each message described, joined by separator
};

// Walks each row's datagram in a buffer of exactly its own size (so that a
// read past its end is caught by the sanitizer build), describing every
// message handed to the sink, and checks the row.
inline void CheckWalkTable(const std::vector<WalkRow>& rows,
                           const std::function<std::string(const nlmsghdr&)>& describe,
                           const std::string& separator) {
    for (const WalkRow& row : rows) {
        Datagram answer;
        row.build(answer);
        const auto* first = static_cast<const char*>(answer.Data());
        const std::vector<char> exact(first, first + answer.Size());
        std::string seen;
        const DumpProgress progress =
            WalkDump(exact.data(), exact.size(), Seq, Port, [&](const nlmsghdr& message) {
                seen += (seen.empty() ? "" : separator) + describe(message);
            });
        EXPECT_EQ(seen, row.delivered) << row.what;
        EXPECT_EQ(progress.state, row.state) << row.what;
        EXPECT_EQ(progress.error, row.error) << row.what;
    }
}

} // namespace kz::platform::netlink::test
