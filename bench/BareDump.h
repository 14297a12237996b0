#pragma once

// The least a netlink dump could cost: one request sent, every datagram of
// the answer received and walked by libmnl, the messages counted, nothing
// kept. The baseline the benchmarks set a tick against.

#include <cstdint>
#include <vector>

#include <libmnl/libmnl.h>

namespace kz::bench {

class TBareDump {
public:
    explicit TBareDump(int protocol) : buffer(64 * 1024) {
        socket = mnl_socket_open(protocol);
        mnl_socket_bind(socket, 0, MNL_SOCKET_AUTOPID);
        portid = mnl_socket_get_portid(socket);
    }
    ~TBareDump() { mnl_socket_close(socket); }
    TBareDump(const TBareDump&) = delete;
    TBareDump& operator=(const TBareDump&) = delete;

    // Dumps with a request of the given type and fixed header; the number
    // of messages of the answer, -1 when it failed.
    template <typename Header> int Run(std::uint16_t type, const Header& header) {
        char request[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* message = mnl_nlmsg_put_header(request);
        message->nlmsg_type = type;
        message->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message->nlmsg_seq = ++seq;
        *static_cast<Header*>(mnl_nlmsg_put_extra_header(message, sizeof(Header))) = header;
        mnl_socket_sendto(socket, message, message->nlmsg_len);
        int messages = 0;
        for (;;) {
            const ssize_t n = mnl_socket_recvfrom(socket, buffer.data(), buffer.size());
            if (n <= 0)
                return -1;
            const int r = mnl_cb_run(
                buffer.data(), static_cast<std::size_t>(n), seq, portid,
                [](const nlmsghdr*, void* count) {
                    ++*static_cast<int*>(count);
                    return MNL_CB_OK;
                },
                &messages);
            if (r <= MNL_CB_STOP)
                return messages;
        }
    }

private:
    mnl_socket* socket = nullptr;
    std::uint32_t portid = 0;
    std::uint32_t seq = 1;
    std::vector<char> buffer;
};

} // namespace kz::bench
