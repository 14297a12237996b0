#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "NetlinkWalk.h"

struct mnl_socket;

namespace kz::platform {

// One netlink socket (rtnetlink unless another protocol is given, such as
// NETLINK_SOCK_DIAG) of the calling thread's network namespace, closed by its
// destructor.
class TNetlinkSocket {
public:
    // groups: multicast groups to join (RTMGRP_* bits), 0 for requests only.
    // A socket that joins groups does not block on receive. receiveBuffer:
    // the socket's receive buffer in bytes, 0 for the system's default.
    // protocol: the netlink family, NETLINK_ROUTE (0) by default.
    explicit TNetlinkSocket(unsigned groups = 0, int receiveBuffer = 0, int protocol = 0);
    ~TNetlinkSocket();
    TNetlinkSocket(const TNetlinkSocket&) = delete;
    TNetlinkSocket& operator=(const TNetlinkSocket&) = delete;

    // False when the socket could not be opened; Error() tells why.
    bool Valid() const { return socket != nullptr; }
    int Error() const { return openError; }

    // Sends a dump request of the given type (header family byte first, then
    // the rest of the header, up to 16 bytes) and walks every datagram of
    // the answer, handing data messages to sink. Returns 0 or an errno value:
    // EINTR when the kernel reports the table changed during the dump.
    int Dump(std::uint16_t type, const void* header, std::size_t headerLength,
             const netlink::MessageSink& sink);

    // What a drain of the notifications found.
    struct Drained {
        bool received = false; // at least one notification arrived
        bool lost = false;     // some were lost (the socket's buffer overran)
    };
    // Reads every pending notification without blocking, handing each data
    // message to sink.
    Drained Drain(const netlink::MessageSink& sink);

    // Dump, again while the kernel reports that the table changed under the
    // dump, at most DumpAttempts times. restart runs before each try and
    // throws away what an interrupted try handed to sink. Returns 0 or the
    // last try's errno value.
    static constexpr int DumpAttempts = 3;
    int DumpRetrying(std::uint16_t type, const void* header, std::size_t headerLength,
                     const std::function<void()>& restart, const netlink::MessageSink& sink);

private:
    mnl_socket* socket = nullptr;
    int openError = 0;
    std::uint32_t portid = 0;
    std::uint32_t sequence = 0;
    // Left uninitialised: its pages become resident only as far as the
    // largest datagram received reaches, not all of them at the start.
    std::unique_ptr<char[]> buffer;
};

} // namespace kz::platform
