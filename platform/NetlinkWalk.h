#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct nlmsghdr;

// The walk over the datagrams of an rtnetlink answer: which messages belong
// to the request, where the dump ends and how it failed. Pure functions: the
// socket code hands them the bytes it received; tests hand them generated
// datagrams.
namespace kz::platform::netlink {

enum class DumpState { More, Done, Failed };
struct DumpProgress {
    DumpState state = DumpState::More;
    int error = 0; // errno value when Failed; EINTR for an interrupted dump
};

using MessageSink = std::function<void(const nlmsghdr& message)>;

// Walks one datagram of the answer to the dump request numbered seq, sent
// from portid. Messages of another request (a stale answer to an abandoned
// dump) are skipped. Data messages go to sink. NLMSG_DONE ends the dump, with
// the error it carries; NLMSG_ERROR fails it (an acknowledgement of 0 ends
// it); NLM_F_DUMP_INTR fails it with EINTR, since the table changed while it
// was being dumped; a truncated message fails it with EBADMSG.
DumpProgress WalkDump(const void* data, std::size_t length, std::uint32_t seq, std::uint32_t portid,
                      const MessageSink& sink);

// Walks one datagram of notifications (the kernel's multicast messages),
// handing every whole data message to sink. False when bytes are left over
// that do not make a whole message.
bool WalkNotifications(const void* data, std::size_t length, const MessageSink& sink);

} // namespace kz::platform::netlink
