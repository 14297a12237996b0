#pragma once

// A private network namespace for the calling thread: made with
// `ip netns add`, entered with setns(), left and deleted by the destructor.
// Commands run through Run() start from this thread and so live in it too.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace kz::test {

class NetNamespace {
public:
    NetNamespace() {
        static int made = 0;
        name = "kz-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
        if (::geteuid() != 0) {
            problem = "needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN) to make a network namespace";
            rightsMissing = true;
            return;
        }
        original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original < 0) {
            problem = std::string("cannot open this thread's namespace: ") + std::strerror(errno);
            return;
        }
        if (!Run("ip netns add " + name)) {
            problem = "`ip netns add " + name + "` failed";
            return;
        }
        created = true;
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            problem = std::string("cannot enter the namespace: ") + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::close(fd);
        entered = true;
        // No IPv6 autoconfiguration: nothing but the test's own frames moves.
        Run("sysctl -qw net.ipv6.conf.default.disable_ipv6=1 net.ipv6.conf.all.disable_ipv6=1");
    }

    ~NetNamespace() {
        if (entered)
            ::setns(original, CLONE_NEWNET);
        if (original >= 0)
            ::close(original);
        if (created)
            Run("ip netns del " + name);
    }
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    bool Ok() const { return entered; }
    // Why the namespace is not usable; RightsMissing() tells a skip from a
    // failure.
    const std::string& Problem() const { return problem; }
    bool RightsMissing() const { return rightsMissing; }
    const std::string& Name() const { return name; }

    static bool Run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

private:
    std::string name;
    std::string problem;
    bool rightsMissing = false;
    bool created = false;
    bool entered = false;
    int original = -1;
};

} // namespace kz::test

// In a test or a fixture's SetUp: a namespace that could not be entered for
// want of rights (not root) skips the test; any other reason fails it.
#define KZ_NEED_NAMESPACE(ns)                                                                      \
    do {                                                                                           \
        if (!(ns).Ok()) {                                                                          \
            if ((ns).RightsMissing())                                                              \
                GTEST_SKIP() << "Skipped: " << (ns).Problem();                                     \
            FAIL() << (ns).Problem();                                                              \
        }                                                                                          \
    } while (false)
