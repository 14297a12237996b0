#include "NetlinkWalk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <linux/netlink.h>

namespace kz::platform::netlink {

namespace {

// The errno value of a netlink error field: the kernel sends it negated.
// A positive value, or one that has no positive counterpart (INT_MIN), is
// not an errno the kernel would send.
int ErrnoOf(int field) {
    if (field >= 0 || field == INT_MIN)
        return EPROTO;
    return -field;
}

} // namespace

DumpProgress WalkDump(const void* data, std::size_t length, std::uint32_t seq, std::uint32_t portid,
                      const MessageSink& sink) {
    // Walked with the kernel header's alignment rules inline, as the parsers
    // walk attributes: every interface's message passes here on every tick.
    const auto* bytes = static_cast<const char*>(data);
    std::size_t offset = 0;
    while (length - offset >= sizeof(nlmsghdr)) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(bytes + offset);
        if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > length - offset)
            break;
        // The last message of a datagram may lack its padding.
        offset = std::min<std::size_t>(offset + NLMSG_ALIGN(message->nlmsg_len), length);
        if (message->nlmsg_seq != seq || (message->nlmsg_pid != portid && message->nlmsg_pid != 0))
            continue;
        if (message->nlmsg_flags & NLM_F_DUMP_INTR)
            return {DumpState::Failed, EINTR};
        // The header is whole (checked above), so this does not wrap.
        const char* payload = reinterpret_cast<const char*>(message) + NLMSG_HDRLEN;
        const std::size_t payloadLength = message->nlmsg_len - NLMSG_HDRLEN;
        switch (message->nlmsg_type) {
        case NLMSG_DONE: {
            // The kernel puts the dump's own result in NLMSG_DONE.
            int error = 0;
            if (payloadLength >= sizeof(error))
                std::memcpy(&error, payload, sizeof(error));
            if (error < 0)
                return {DumpState::Failed, ErrnoOf(error)};
            return {DumpState::Done, 0};
        }
        case NLMSG_ERROR: {
            if (payloadLength < sizeof(nlmsgerr))
                return {DumpState::Failed, EBADMSG};
            nlmsgerr error{};
            std::memcpy(&error, payload, sizeof(error));
            if (error.error == 0)
                return {DumpState::Done, 0};
            return {DumpState::Failed, ErrnoOf(error.error)};
        }
        case NLMSG_OVERRUN:
            return {DumpState::Failed, ENOBUFS};
        default:
            if (message->nlmsg_type >= NLMSG_MIN_TYPE)
                sink(*message);
        }
    }
    // Bytes left over that do not make a whole message: a truncated answer.
    if (offset < length)
        return {DumpState::Failed, EBADMSG};
    return {DumpState::More, 0};
}

bool WalkNotifications(const void* data, std::size_t length, const MessageSink& sink) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t offset = 0;
    while (length - offset >= sizeof(nlmsghdr)) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(bytes + offset);
        if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > length - offset)
            return false;
        offset = std::min<std::size_t>(offset + NLMSG_ALIGN(message->nlmsg_len), length);
        if (message->nlmsg_type >= NLMSG_MIN_TYPE)
            sink(*message);
    }
    return offset == length;
}

} // namespace kz::platform::netlink
