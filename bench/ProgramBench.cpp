// One per-program tick (closing notifications drained, both families
// dumped, every socket's growth and the rows) beside a bare inet_diag dump
// of the same sockets: the same request, every datagram received and
// walked, nothing kept. 100, 1,000 and 10,000 established TCP connections
// run from one network namespace to another through a veth pair, so that
// the dumped namespace holds exactly that many sockets, none of them local.
// A dump and a tick are timed in turn; the medians and their ratio are
// reported (goal: at most 1.3).
//
//   build-*/bench/program_bench --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true          (root)

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KernelSocketSource.h"
#include "ProgramAccountant.h"
#include "ProgramNamer.h"
#include "TcpSocketTable.h"

namespace {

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

// Two namespaces joined by a veth pair (10.81.0.1 here, 10.81.0.2 there),
// and count connections from here to a listener there, held open.
class ConnectedSpace {
public:
    explicit ConnectedSpace(int count) {
        const std::string base =
            "kz-pbench-" + std::to_string(::getpid()) + "-" + std::to_string(count);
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
        if (hereFd < 0 || thereFd < 0)
            return;
        ::usleep(300 * 1000); // the veth's carrier
        // The accepting ends live in a child process of their own, in the
        // other namespace: each side then needs only count descriptors.
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        peer = ::fork();
        if (peer == 0) {
            ::close(ready[0]);
            ::setns(thereFd, CLONE_NEWNET);
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(7000);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                ::listen(fd, 4096) != 0)
                ::_exit(1);
            (void)!::write(ready[1], "r", 1);
            for (int accepted = 0; accepted < count; ++accepted)
                if (::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) < 0)
                    ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        const bool listening = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (peer < 0 || !listening)
            return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(7000);
        inet_pton(AF_INET, "10.81.0.2", &to.sin_addr);
        for (int i = 0; i < count; ++i) {
            const int fd =
                Inside(hereFd, [] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
                return;
            fds.push_back(fd);
        }
        ok = true;
    }
    ~ConnectedSpace() {
        if (peer > 0) {
            ::kill(peer, SIGKILL);
            ::waitpid(peer, nullptr, 0);
        }
        for (const int fd : fds)
            ::close(fd);
        if (hereFd >= 0)
            ::close(hereFd);
        if (thereFd >= 0)
            ::close(thereFd);
        if (made) {
            Sh("ip netns del " + here);
            Sh("ip netns del " + there);
        }
    }
    bool Ok() const { return ok; }

    // Runs make() inside this side's namespace: sockets opened there stay
    // bound to it.
    template <typename Make> auto Here(Make make) { return Inside(hereFd, make); }

    static ConnectedSpace& Of(int count) {
        // One at a time: the descriptors of 10,000 connections are most of
        // what a process may hold.
        static std::unique_ptr<ConnectedSpace> space;
        static int made = 0;
        if (!space || made != count) {
            space.reset();
            space = std::make_unique<ConnectedSpace>(count);
            made = count;
        }
        return *space;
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
    std::vector<int> fds;
};

// The least a dump of the sockets could cost: the same request for each
// family, every datagram received and walked, nothing kept.
class BareSocketDump {
public:
    BareSocketDump() : buffer(64 * 1024) {
        socket = mnl_socket_open(NETLINK_SOCK_DIAG);
        mnl_socket_bind(socket, 0, MNL_SOCKET_AUTOPID);
        portid = mnl_socket_get_portid(socket);
    }
    ~BareSocketDump() { mnl_socket_close(socket); }
    int Run() { return Run(AF_INET) + Run(AF_INET6); }

private:
    int Run(std::uint8_t family) {
        char request[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* message = mnl_nlmsg_put_header(request);
        message->nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message->nlmsg_seq = ++seq;
        auto* header = static_cast<inet_diag_req_v2*>(
            mnl_nlmsg_put_extra_header(message, sizeof(inet_diag_req_v2)));
        header->sdiag_family = family;
        header->sdiag_protocol = IPPROTO_TCP;
        header->idiag_ext = 1U << (INET_DIAG_INFO - 1);
        header->idiag_states = kz::platform::TTcpSocketTable::DumpedStates();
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

    mnl_socket* socket = nullptr;
    std::uint32_t portid = 0;
    std::uint32_t seq = 1;
    std::vector<char> buffer;
};

void BM_ProgramTickOverDump(benchmark::State& state) {
    ConnectedSpace& space = ConnectedSpace::Of(static_cast<int>(state.range(0)));
    if (!space.Ok()) {
        state.SkipWithError("needs root to make network namespaces and the connections");
        return;
    }
    auto dump = space.Here([] { return std::make_unique<BareSocketDump>(); });
    auto source = space.Here([] { return std::make_unique<kz::TKernelSocketSource>(); });
    kz::TProgramNamer namer(kz::TProgramNamer::SystemPlaces());
    kz::TProgramAccountant accountant(*source, namer);
    accountant.Tick(0, 0); // meets (and names) the sockets
    std::vector<double> bare, tick;
    int sockets = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sockets = dump->Run();
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(accountant.Tick(1000, 1000));
        const auto end = std::chrono::steady_clock::now();
        bare.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        tick.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
    }
    if (sockets != state.range(0) || accountant.Followed() != static_cast<std::size_t>(sockets))
        state.SkipWithError("the dump did not see every connection");
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double bareMedian = median(bare);
    const double tickMedian = median(tick);
    state.counters["sockets"] = sockets;
    state.counters["bare_us"] = bareMedian;
    state.counters["tick_us"] = tickMedian;
    state.counters["ratio"] = tickMedian / bareMedian;
}
BENCHMARK(BM_ProgramTickOverDump)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // One descriptor a connection here, and the rest.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
