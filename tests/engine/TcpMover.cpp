// A small program that moves a known number of bytes over TCP or UDP, for
// the per-program check against the real kernel. The test copies it under
// the names it wants the rows to carry.
//
//   listen-sink PORT            accept connections, read each to its end
//   listen-source PORT BYTES    accept connections, write BYTES to each
//   send HOST PORT BYTES        connect, write BYTES (paced), read to the end
//   receive HOST PORT           connect, read to the end
//   udp HOST PORT BYTES         send BYTES in datagrams of 1000 bytes
//
// "Paced": 64 KiB, then a pause of 20 ms, so that a transfer spans several
// of the test's ticks. Prints the bytes moved; exits 1 on any error.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "tcp mover: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

sockaddr_in Address(const char* host, const char* port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port)));
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1)
        Die("bad address");
    return address;
}

void Pause() {
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

unsigned long long ReadToEnd(int fd) {
    std::vector<char> buffer(64 * 1024);
    unsigned long long total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Die("read");
        if (got == 0)
            return total;
        total += static_cast<unsigned long long>(got);
    }
}

void WriteAll(int fd, unsigned long long bytes, bool paced) {
    std::vector<char> buffer(64 * 1024, 'k');
    while (bytes > 0) {
        const std::size_t chunk = bytes < buffer.size() ? bytes : buffer.size();
        std::size_t done = 0;
        while (done < chunk) {
            const ssize_t put = ::write(fd, buffer.data() + done, chunk - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                Die("write");
            done += static_cast<std::size_t>(put);
        }
        bytes -= chunk;
        if (paced)
            Pause();
    }
}

int Listen(const char* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    const sockaddr_in address = Address("0.0.0.0", port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 16) != 0)
        Die("listen");
    return fd;
}

int Connect(const char* host, const char* port) {
    const sockaddr_in address = Address(host, port);
    // The peer may still be starting: a few tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            Die("socket");
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        ::close(fd);
        Pause();
    }
    Die("connect");
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "listen-sink" && argc == 3) {
        const int server = Listen(argv[2]);
        for (;;) {
            const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                Die("accept");
            ReadToEnd(fd);
            ::close(fd);
        }
    }
    if (mode == "listen-source" && argc == 4) {
        const int server = Listen(argv[2]);
        for (;;) {
            const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                Die("accept");
            WriteAll(fd, std::strtoull(argv[3], nullptr, 10), true);
            ::close(fd);
        }
    }
    if (mode == "send" && argc == 5) {
        const int fd = Connect(argv[2], argv[3]);
        const unsigned long long bytes = std::strtoull(argv[4], nullptr, 10);
        WriteAll(fd, bytes, bytes > 256 * 1024);
        ::shutdown(fd, SHUT_WR);
        ReadToEnd(fd);
        ::close(fd);
        std::printf("%llu\n", bytes);
        return 0;
    }
    if (mode == "receive" && argc == 4) {
        const int fd = Connect(argv[2], argv[3]);
        const unsigned long long got = ReadToEnd(fd);
        ::close(fd);
        std::printf("%llu\n", got);
        return 0;
    }
    if (mode == "udp" && argc == 5) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Address(argv[2], argv[3]);
        std::vector<char> datagram(1000, 'u');
        unsigned long long left = std::strtoull(argv[4], nullptr, 10);
        int sent = 0;
        while (left > 0) {
            const std::size_t size = left < datagram.size() ? left : datagram.size();
            if (::sendto(fd, datagram.data(), size, 0, reinterpret_cast<const sockaddr*>(&address),
                         sizeof(address)) < 0)
                Die("sendto");
            left -= size;
            if (++sent % 64 == 0)
                Pause();
        }
        std::printf("%s\n", argv[4]);
        return 0;
    }
    std::fprintf(stderr, "usage: see the comment at the top of TcpMover.cpp\n");
    return 2;
}
