#pragma once

// Two network namespaces joined by a veth pair (10.81.0.1 "here", 10.81.0.2
// "there"), made by the constructor and deleted by the destructor, and a
// TCP peer there in a child process of its own: each side's descriptors
// then count against its own process. Root only.

#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kz::bench {

// Runs make() inside the namespace of fd: sockets opened there stay bound
// to it.
template <typename Make> auto Inside(int fd, Make make) {
    const int original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ::setns(fd, CLONE_NEWNET);
    auto result = make();
    ::setns(original, CLONE_NEWNET);
    ::close(original);
    return result;
}

class TwoNamespaces {
public:
    static constexpr std::uint16_t Port = 7000;

    explicit TwoNamespaces(const std::string& tag) {
        const std::string base = "kz-" + tag + "-" + std::to_string(::getpid());
        here = base + "-a";
        there = base + "-b";
        if (::geteuid() != 0 || !Sh("ip netns add " + here) || !Sh("ip netns add " + there))
            return;
        made = true;
        if (!Sh("ip -n " + here + " link add kzb0 type veth peer name kzb1 netns " + there) ||
            !Sh("ip -n " + here + " addr add 10.81.0.1/24 dev kzb0") ||
            !Sh("ip -n " + there + " addr add 10.81.0.2/24 dev kzb1") ||
            !Sh("ip -n " + here + " link set kzb0 up") ||
            !Sh("ip -n " + there + " link set kzb1 up") || !Sh("ip -n " + here + " link set lo up"))
            return;
        hereFd = ::open(("/run/netns/" + here).c_str(), O_RDONLY | O_CLOEXEC);
        thereFd = ::open(("/run/netns/" + there).c_str(), O_RDONLY | O_CLOEXEC);
        ok = hereFd >= 0 && thereFd >= 0;
        ::usleep(300 * 1000); // the veth's carrier
    }
    ~TwoNamespaces() {
        if (peer > 0) {
            ::kill(peer, SIGKILL);
            ::waitpid(peer, nullptr, 0);
        }
        if (hereFd >= 0)
            ::close(hereFd);
        if (thereFd >= 0)
            ::close(thereFd);
        if (made) {
            Sh("ip netns del " + here);
            Sh("ip netns del " + there);
        }
    }
    TwoNamespaces(const TwoNamespaces&) = delete;
    TwoNamespaces& operator=(const TwoNamespaces&) = delete;

    bool Ok() const { return ok; }
    template <typename Make> auto Here(Make make) { return Inside(hereFd, make); }

    // Starts the peer listening on Port there. hold: it keeps every
    // connection it accepts open; else it reads 1,000 bytes of each and
    // closes it first (so that TIME_WAIT stays there, and this side's ports
    // are free again at once). False when it did not start.
    bool StartPeer(bool hold) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return false;
        peer = ::fork();
        if (peer == 0) {
            ::close(ready[0]);
            ::setns(thereFd, CLONE_NEWNET);
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(Port);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                ::listen(fd, 4096) != 0)
                ::_exit(1);
            (void)!::write(ready[1], "r", 1);
            char buffer[4096];
            for (;;) {
                const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0 || hold)
                    continue;
                std::size_t got = 0;
                while (got < 1000) {
                    const ssize_t n = ::read(connection, buffer, sizeof(buffer));
                    if (n <= 0)
                        break;
                    got += static_cast<std::size_t>(n);
                }
                ::close(connection);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        const bool listening = peer > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return listening;
    }

    // A connection from here to the peer; -1 when it failed.
    int Connect() {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(Port);
        inet_pton(AF_INET, "10.81.0.2", &to.sin_addr);
        const int fd = Here([] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

private:
    static bool Sh(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string here, there;
    bool made = false;
    bool ok = false;
    int hereFd = -1, thereFd = -1;
    pid_t peer = -1;
};

} // namespace kz::bench
