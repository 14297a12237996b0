// One per-program tick (closing notifications drained, the sockets dumped,
// every socket's growth and the rows) beside a bare inet_diag dump of the
// same sockets: the same request, every datagram received and walked,
// nothing kept. 100, 1,000 and 10,000 established TCP connections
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
#include "TwoNamespaces.h"

namespace {

// count connections from one namespace to the other, held open.
class ConnectedSpace {
public:
    explicit ConnectedSpace(int count) : spaces("pbench-" + std::to_string(count)) {
        if (!spaces.Ok() || !spaces.StartPeer(true))
            return;
        for (int i = 0; i < count; ++i) {
            const int fd = spaces.Connect();
            if (fd < 0)
                return;
            fds.push_back(fd);
        }
        ok = true;
    }
    ~ConnectedSpace() {
        for (const int fd : fds)
            ::close(fd);
    }
    bool Ok() const { return ok; }
    template <typename Make> auto Here(Make make) { return spaces.Here(make); }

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
    kz::bench::TwoNamespaces spaces;
    std::vector<int> fds;
    bool ok = false;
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
    // The request the platform makes: the older form, which asks for no
    // family and so walks the kernel's table once for both.
    int Run() {
        char request[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* message = mnl_nlmsg_put_header(request);
        message->nlmsg_type = TCPDIAG_GETSOCK;
        message->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message->nlmsg_seq = ++seq;
        auto* header =
            static_cast<inet_diag_req*>(mnl_nlmsg_put_extra_header(message, sizeof(inet_diag_req)));
        header->idiag_family = AF_INET;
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

private:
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
