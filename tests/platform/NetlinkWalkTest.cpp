// The dump walk over odd answers: each row is one datagram as the kernel (or
// another sender) might put it together, and what the walk and the link
// parser must make of it. No socket and no root needed.

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libmnl/libmnl.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include "NetlinkMessages.h"

namespace kz::platform::netlink {
namespace {

constexpr std::uint32_t Seq = 501;
constexpr std::uint32_t Port = 9090;

// Messages of one datagram, written back to back.
class Answer {
public:
    Answer() : bytes(8192) {}

    // An RTM_NEWLINK message; attributes may follow.
    void Link(int index, std::uint32_t seq = Seq, std::uint32_t portid = Port,
              std::uint16_t flags = NLM_F_MULTI) {
        ifinfomsg info{};
        info.ifi_index = index;
        info.ifi_type = ARPHRD_ETHER;
        Start(RTM_NEWLINK, seq, portid, flags, &info, sizeof(info));
    }
    void Stats64(std::uint64_t rxBytes) {
        rtnl_link_stats64 stats{};
        stats.rx_bytes = rxBytes;
        Attr(IFLA_STATS64, &stats, sizeof(stats));
    }
    void Stats32(std::uint32_t rxBytes) {
        rtnl_link_stats stats{};
        stats.rx_bytes = rxBytes;
        Attr(IFLA_STATS, &stats, sizeof(stats));
    }
    // Makes the last attribute claim more bytes than its message holds.
    void StretchLastAttribute(std::uint16_t by) { lastAttr->nla_len += by; }

    void Done(int error = 0, std::uint32_t seq = Seq, std::uint32_t portid = Port) {
        Start(NLMSG_DONE, seq, portid, NLM_F_MULTI, &error, sizeof(error));
    }
    void Error(int error) {
        nlmsgerr payload{};
        payload.error = error;
        Start(NLMSG_ERROR, Seq, Port, 0, &payload, sizeof(payload));
    }
    // A message without payload (NLMSG_NOOP, NLMSG_OVERRUN).
    void Bare(std::uint16_t type) { Start(type, Seq, Port, 0, nullptr, 0); }

    const void* Data() const { return bytes.data(); }
    std::size_t Size() const { return used + (last ? last->nlmsg_len : 0); }

private:
    void Start(std::uint16_t type, std::uint32_t seq, std::uint32_t portid, std::uint16_t flags,
               const void* header, std::size_t length) {
        used = Size();
        last = mnl_nlmsg_put_header(bytes.data() + used);
        last->nlmsg_type = type;
        last->nlmsg_flags = flags;
        last->nlmsg_seq = seq;
        last->nlmsg_pid = portid;
        if (length)
            std::memcpy(mnl_nlmsg_put_extra_header(last, length), header, length);
    }
    void Attr(std::uint16_t type, const void* data, std::size_t length) {
        lastAttr = static_cast<nlattr*>(mnl_nlmsg_get_payload_tail(last));
        mnl_attr_put(last, type, length, data);
    }

    std::vector<char> bytes;
    std::size_t used = 0;
    nlmsghdr* last = nullptr;
    nlattr* lastAttr = nullptr;
};

// What the sink received: each message parsed as a link, written "index",
// with "/rx=N" when it carried counters; anything else is "?".
std::string Walk(const Answer& answer, DumpProgress& progress) {
    std::string seen;
    progress = WalkDump(answer.Data(), answer.Size(), Seq, Port, [&](const nlmsghdr& message) {
        if (!seen.empty())
            seen += ' ';
        LinkMessage link;
        if (!ParseLink(message, link)) {
            seen += '?';
            return;
        }
        seen += std::to_string(link.index);
        if (link.hasCounters)
            seen += "/rx=" + std::to_string(link.counters.rxBytes);
    });
    return seen;
}

struct OddAnswer {
    const char* what;
    std::function<void(Answer&)> build;
    DumpState state;
    int error;
    const char* delivered;
};

TEST(DumpWalk, OddAnswers) {
    const OddAnswer rows[] = {
        {"two links, more to come",
         [](Answer& a) {
             a.Link(1);
             a.Link(2);
         },
         DumpState::More, 0, "1 2"},
        {"stale answer of an older request, its end included",
         [](Answer& a) {
             a.Link(1, Seq - 1);
             a.Done(0, Seq - 1);
             a.Link(2);
             a.Done();
         },
         DumpState::Done, 0, "2"},
        {"foreign port id: its link and its end are not ours",
         [](Answer& a) {
             a.Link(1, Seq, Port + 1);
             a.Done(0, Seq, Port + 1);
             a.Link(2);
         },
         DumpState::More, 0, "2"},
        {"port id 0 is the kernel's",
         [](Answer& a) {
             a.Link(3, Seq, 0);
             a.Done(0, Seq, 0);
         },
         DumpState::Done, 0, "3"},
        {"the dump's own error in its end",
         [](Answer& a) {
             a.Link(1);
             a.Done(-ENOBUFS);
         },
         DumpState::Failed, ENOBUFS, "1"},
        {"overrun: messages were lost, not the end",
         [](Answer& a) {
             a.Link(1);
             a.Bare(NLMSG_OVERRUN);
             a.Link(2);
             a.Done();
         },
         DumpState::Failed, ENOBUFS, "1"},
        {"acknowledgement (error 0) ends the dump",
         [](Answer& a) {
             a.Link(1);
             a.Error(0);
             a.Link(2);
         },
         DumpState::Done, 0, "1"},
        {"error message", [](Answer& a) { a.Error(-EOPNOTSUPP); }, DumpState::Failed, EOPNOTSUPP,
         ""},
        {"positive error value: no errno, still a failure", [](Answer& a) { a.Error(EPERM); },
         DumpState::Failed, EPROTO, ""},
        {"no-op is skipped",
         [](Answer& a) {
             a.Bare(NLMSG_NOOP);
             a.Link(4);
             a.Bare(NLMSG_NOOP);
             a.Done();
         },
         DumpState::Done, 0, "4"},
        {"table changed during the dump",
         [](Answer& a) {
             a.Link(1);
             a.Link(2, Seq, Port, NLM_F_MULTI | NLM_F_DUMP_INTR);
         },
         DumpState::Failed, EINTR, "1"},
        {"attribute longer than its message is not read",
         [](Answer& a) {
             a.Link(5);
             a.Stats64(64);
             a.StretchLastAttribute(16); // into the next message
             a.Link(6);
             a.Stats64(66);
         },
         DumpState::More, 0, "5 6/rx=66"},
        {"32-bit statistics after the 64-bit ones",
         [](Answer& a) {
             a.Link(7);
             a.Stats64(0x1'0000'0007ULL);
             a.Stats32(32);
         },
         DumpState::More, 0, "7/rx=4294967303"},
        {"32-bit statistics before the 64-bit ones",
         [](Answer& a) {
             a.Link(8);
             a.Stats32(32);
             a.Stats64(0x1'0000'0008ULL);
         },
         DumpState::More, 0, "8/rx=4294967304"},
        {"32-bit statistics alone",
         [](Answer& a) {
             a.Link(9);
             a.Stats32(32);
         },
         DumpState::More, 0, "9/rx=32"},
    };
    for (const OddAnswer& row : rows) {
        Answer answer;
        row.build(answer);
        DumpProgress progress;
        EXPECT_EQ(Walk(answer, progress), row.delivered) << row.what;
        EXPECT_EQ(progress.state, row.state) << row.what;
        EXPECT_EQ(progress.error, row.error) << row.what;
    }
}

} // namespace
} // namespace kz::platform::netlink
