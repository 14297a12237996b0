#include "NetlinkSocket.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace kz::platform {

namespace {

// The kernel sizes each dump datagram by the largest receive buffer it has
// seen, up to 32 KiB; a larger buffer still catches one oversized message.
constexpr std::size_t BufferSize = 64 * 1024;

} // namespace

TNetlinkSocket::TNetlinkSocket(unsigned groups, int receiveBuffer, int protocol)
    : buffer(std::make_unique_for_overwrite<char[]>(BufferSize)) {
    socket = mnl_socket_open(protocol);
    if (!socket) {
        openError = errno;
        return;
    }
    if (mnl_socket_bind(socket, groups, MNL_SOCKET_AUTOPID) < 0) {
        openError = errno;
        mnl_socket_close(socket);
        socket = nullptr;
        return;
    }
    const int fd = mnl_socket_get_fd(socket);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    if (groups != 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    } else {
        // A kernel that never finishes a dump must not hang the caller.
        timeval timeout{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    portid = mnl_socket_get_portid(socket);
    sequence = static_cast<std::uint32_t>(std::time(nullptr));
}

TNetlinkSocket::~TNetlinkSocket() {
    if (socket)
        mnl_socket_close(socket);
}

int TNetlinkSocket::Dump(std::uint16_t type, const void* header, std::size_t headerLength,
                         const netlink::MessageSink& sink) {
    if (!socket)
        return openError ? openError : EBADF;
    alignas(nlmsghdr) char request[MNL_NLMSG_HDRLEN + 64] = {};
    nlmsghdr* message = mnl_nlmsg_put_header(request);
    message->nlmsg_type = type;
    message->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // A fresh number per request: answers to an abandoned dump still in the
    // socket carry an older one and are skipped.
    const std::uint32_t seq = ++sequence;
    message->nlmsg_seq = seq;
    std::memcpy(mnl_nlmsg_put_extra_header(message, std::min<std::size_t>(headerLength, 64)),
                header, std::min<std::size_t>(headerLength, 64));

    ssize_t sent;
    do
        sent = mnl_socket_sendto(socket, message, message->nlmsg_len);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return errno;

    for (;;) {
        ssize_t received;
        do
            received = mnl_socket_recvfrom(socket, buffer.get(), BufferSize);
        while (received < 0 && errno == EINTR);
        if (received < 0)
            // ENOSPC: a datagram did not fit (libmnl's word for truncation).
            return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        const netlink::DumpProgress progress =
            netlink::WalkDump(buffer.get(), static_cast<std::size_t>(received), seq, portid, sink);
        if (progress.state == netlink::DumpState::Done)
            return 0;
        if (progress.state == netlink::DumpState::Failed)
            return progress.error;
    }
}

int TNetlinkSocket::DumpRetrying(std::uint16_t type, const void* header, std::size_t headerLength,
                                 const std::function<void()>& restart,
                                 const netlink::MessageSink& sink) {
    int error = 0;
    for (int attempt = 0; attempt < DumpAttempts; ++attempt) {
        restart();
        error = Dump(type, header, headerLength, sink);
        if (error != EINTR)
            break;
    }
    return error;
}

TNetlinkSocket::Drained TNetlinkSocket::Drain(const netlink::MessageSink& sink) {
    Drained drained;
    if (!socket)
        return drained;
    for (;;) {
        const ssize_t received =
            recv(mnl_socket_get_fd(socket), buffer.get(), BufferSize, MSG_TRUNC);
        if (received > 0) {
            drained.received = true;
            // A datagram larger than the buffer lost its tail.
            const auto length = static_cast<std::size_t>(received);
            if (length > BufferSize || !netlink::WalkNotifications(buffer.get(), length, sink))
                drained.lost = true;
            continue;
        }
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && errno == ENOBUFS) {
            drained.lost = true;
            continue;
        }
        return drained;
    }
}

} // namespace kz::platform
