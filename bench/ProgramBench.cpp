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

#include "BareDump.h"
#include "KernelSocketSource.h"
#include "ProgramAccountant.h"
#include "ProgramNamer.h"
#include "TcpSocketTable.h"
#include "TurnTimes.h"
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
    // The request the platform makes: the older form, which asks for no
    // family and so walks the kernel's table once for both.
    int Run() {
        inet_diag_req header{};
        header.idiag_family = AF_INET;
        header.idiag_ext = 1U << (INET_DIAG_INFO - 1);
        header.idiag_states = kz::platform::TTcpSocketTable::DumpedStates();
        return dump.Run(TCPDIAG_GETSOCK, header);
    }

private:
    kz::bench::TBareDump dump{NETLINK_SOCK_DIAG};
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
    kz::bench::TTurnTimes times;
    int sockets = 0;
    for (auto _ : state)
        times.Turn([&] { sockets = dump->Run(); },
                   [&] { benchmark::DoNotOptimize(accountant.Tick(1000, 1000)); });
    if (sockets != state.range(0) || accountant.Followed() != static_cast<std::size_t>(sockets))
        state.SkipWithError("the dump did not see every connection");
    state.counters["sockets"] = sockets;
    times.Report(state);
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
