// The dump walk over odd answers: each row is one datagram as the kernel (or
// another sender) might put it together, and what the walk and the link
// parser must make of it. No socket and no root needed.

#include <cerrno>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetlinkDatagram.h"
#include "NetlinkMessages.h"
#include "NetlinkWalk.h"
#include "WalkTable.h"

namespace kz::platform::netlink {
namespace {

using namespace test;

// A message parsed as a link, written "index", with "/rx=N" when it carried
// counters; a default route is "r" and the indexes of its next hops,
// "r5,8"; anything else is "?".
std::string Describe(const nlmsghdr& message) {
    // A message that ParseDefaultRoute accepts is written as "r" plus its hop indexes; anything
    // else goes to the link parser.
    std::vector<DefaultRoute> routes;
    if (ParseDefaultRoute(message, routes)) {
        std::string seen = "r";
        for (std::size_t i = 0; i < routes.size(); ++i)
            seen += (i ? "," : "") + std::to_string(routes[i].index);
        return seen;
    }
    LinkMessage link;
    if (!ParseLink(message, link))
        return "?";
    std::string seen = std::to_string(link.index);
    // Counters are shown only when the message carried a statistics block, so a dropped attribute
    // shows as a bare index.
    if (link.hasCounters)
        seen += "/rx=" + std::to_string(link.counters.rxBytes);
    return seen;
}

// Each row builds one datagram, then states the expected dump state, the expected error, and the
// space-joined descriptions of the messages the walk hands over.
TEST(DumpWalk, OddAnswers) {
    const std::vector<WalkRow> rows = {
        {"two links, more to come",
         [](Datagram& a) {
             a.Link(1);
             a.Link(2);
         },
         DumpState::More, 0, "1 2"},
        {"stale answer of an older request, its end included",
         [](Datagram& a) {
             // The earlier sequence number marks a stale answer, so both its link and its end are
             // skipped and the walk goes on to link 2 and the current end.
             a.Link(1, Seq - 1);
             a.Done(0, Seq - 1);
             a.Link(2);
             a.Done();
         },
         DumpState::Done, 0, "2"},
        {"foreign port id: its link and its end are not ours",
         [](Datagram& a) {
             // The foreign end does not finish the dump, so the state stays More and only link 2
             // is seen.
             a.Link(1, Seq, Port + 1);
             a.Done(0, Seq, Port + 1);
             a.Link(2);
         },
         DumpState::More, 0, "2"},
        {"port id 0 is the kernel's",
         [](Datagram& a) {
             // Port id 0 is accepted, so both link 3 and the end of the dump count.
             a.Link(3, Seq, 0);
             a.Done(0, Seq, 0);
         },
         DumpState::Done, 0, "3"},
        {"the dump's own error in its end",
         [](Datagram& a) {
             a.Link(1);
             // The link before the failing end is still delivered; the end's negative value
             // becomes the positive errno.
             a.Done(-ENOBUFS);
         },
         DumpState::Failed, ENOBUFS, "1"},
        {"overrun: messages were lost, not the end",
         [](Datagram& a) {
             a.Link(1);
             // The overrun fails the walk with ENOBUFS, and neither link 2 nor the end after it is
             // delivered.
             a.Bare(NLMSG_OVERRUN);
             a.Link(2);
             a.Done();
         },
         DumpState::Failed, ENOBUFS, "1"},
        {"acknowledgement (error 0) ends the dump",
         [](Datagram& a) {
             a.Link(1);
             // An error message with code 0 finishes the dump as Done, and link 2 after it is
             // never seen.
             a.Error(0);
             a.Link(2);
         },
         DumpState::Done, 0, "1"},
        {"error message", [](Datagram& a) { a.Error(-EOPNOTSUPP); }, DumpState::Failed, EOPNOTSUPP,
         ""},
        {"positive error value: no errno, still a failure", [](Datagram& a) { a.Error(EPERM); },
         DumpState::Failed, EPROTO, ""},
        {"error value no errno can be made of", [](Datagram& a) { a.Error(INT_MIN); },
         DumpState::Failed, EPROTO, ""},
        {"error message too short to hold its payload",
         [](Datagram& a) {
             const int code = -EPERM;
             // Only the bare code is sent, shorter than the error payload the walk requires, which
             // gives EBADMSG.
             a.Add(NLMSG_ERROR, Seq, Port, &code, sizeof(code), 0);
         },
         DumpState::Failed, EBADMSG, ""},
        {"end whose error field no errno can be made of", [](Datagram& a) { a.Done(INT_MIN); },
         DumpState::Failed, EPROTO, ""},
        {"end with a positive error field: no error", [](Datagram& a) { a.Done(5); },
         DumpState::Done, 0, ""},
        {"no-op is skipped",
         [](Datagram& a) {
             // No-op messages on either side of the link are passed over without ending the walk.
             a.Bare(NLMSG_NOOP);
             a.Link(4);
             a.Bare(NLMSG_NOOP);
             a.Done();
         },
         DumpState::Done, 0, "4"},
        {"table changed during the dump",
         [](Datagram& a) {
             a.Link(1);
             // The interrupted-dump flag fails the walk with EINTR before link 2 is handed over.
             a.Link(2, Seq, Port, NLM_F_MULTI | NLM_F_DUMP_INTR);
         },
         DumpState::Failed, EINTR, "1"},
        {"attribute longer than its message is not read",
         [](Datagram& a) {
             a.Link(5);
             a.Stats64(64);
             // The stretched attribute reaches past its own message. Link 5 is delivered without
             // counters, and the next message is still found at its own offset, giving "6/rx=66".
             a.StretchLastAttribute(16); // into the next message
             a.Link(6);
             a.Stats64(66);
         },
         DumpState::More, 0, "5 6/rx=66"},
        {"32-bit statistics after the 64-bit ones",
         [](Datagram& a) {
             a.Link(7);
             // 0x1'0000'0007 is 4294967303. The 32-bit block that follows must not replace it.
             a.Stats64(0x1'0000'0007ULL);
             a.Stats32(32);
         },
         DumpState::More, 0, "7/rx=4294967303"},
        {"32-bit statistics before the 64-bit ones",
         [](Datagram& a) {
             a.Link(8);
             // The order is reversed with the same outcome: 0x1'0000'0008 is 4294967304.
             a.Stats32(32);
             a.Stats64(0x1'0000'0008ULL);
         },
         DumpState::More, 0, "8/rx=4294967304"},
        {"default route, one next hop",
         [](Datagram& a) {
             a.Route({{5, sizeof(rtnexthop)}});
         },
         DumpState::More, 0, "r5"},
        {"multipath: a next hop's padding steps past the attribute, into the next message",
         [](Datagram& a) {
             // One byte over the header, padding carries the hop past the attribute. Hop 5 is
             // still reported and link 2 after it is still read.
             a.Route({{5, sizeof(rtnexthop) + 1}});
             a.Link(2);
         },
         DumpState::More, 0, "r5 2"},
        {"multipath: a next hop's padding steps past the end of the datagram",
         [](Datagram& a) {
             // The second hop's padding reaches past the end of the datagram, yet both hops are
             // reported.
             a.Route({{4, sizeof(rtnexthop)}, {5, sizeof(rtnexthop) + 3}});
         },
         DumpState::More, 0, "r4,5"},
        {"multipath: a next hop longer than what is left of the attribute",
         [](Datagram& a) {
             // Hop 5 claims more than the attribute has left, so only hop 4 is reported and the
             // walk resumes at link 2.
             a.Route({{4, sizeof(rtnexthop)}, {5, sizeof(rtnexthop) + 2}}, 1);
             a.Link(2);
         },
         DumpState::More, 0, "r4 2"},
        {"multipath: a next hop shorter than its own header",
         [](Datagram& a) {
             // A 4-byte hop is shorter than rtnexthop, so the hop walk stops there and hop 6 is
             // never reached.
             a.Route({{4, sizeof(rtnexthop)}, {5, 4}, {6, sizeof(rtnexthop)}});
             a.Link(2);
         },
         DumpState::More, 0, "r4 2"},
        {"32-bit statistics alone",
         [](Datagram& a) {
             a.Link(9);
             // With no 64-bit block, the 32-bit rx_bytes supplies the counter.
             a.Stats32(32);
         },
         DumpState::More, 0, "9/rx=32"},
    };
    CheckWalkTable(rows, Describe, " ");
}

// Cutting bytes off the end leaves the second message incomplete. The first is still delivered,
// and then the walk fails with EBADMSG.
TEST(DumpWalk, TruncatedMessageFails) {
    Datagram d;
    d.Link(1);
    d.Link(2);
    // All three cuts, from 1 byte up to a header plus 3, fall inside the second message, since
    // each expects exactly one delivered message.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{9}, sizeof(nlmsghdr) + 3}) {
        int messages = 0;
        const DumpProgress p =
            WalkDump(d.Data(), d.Size() - cut, Seq, Port, [&](const nlmsghdr&) { ++messages; });
        EXPECT_EQ(p.state, DumpState::Failed) << cut;
        EXPECT_EQ(p.error, EBADMSG) << cut;
        EXPECT_EQ(messages, 1) << cut;
    }
}

} // namespace
} // namespace kz::platform::netlink
