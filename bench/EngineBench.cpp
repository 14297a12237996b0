// One monitor tick over scripted tables (8 to 2048 rows) and over the
// kernel's tables in private network namespaces (4, 512 and 2048
// interfaces), each beside a bare RTM_GETSTATS dump of the same namespace.
// The scripted tables come in two kinds: written by the platform's row
// writer (PollScripted) and copying every row whole (PollScriptedCopyRows).
// FillKernel is the platform layer without the monitor; TickOverDump times a
// dump and a tick in turn and reports their ratio (goals: at most 1.5 at 4
// interfaces, 1.3 at 512 and 2048). A tick over the kernel's tables includes
// all of its bookkeeping: the default routes and the address table (read
// from their caches; dumped again only after the kernel announced a change),
// the uplink selection, identities and absent counters.
//
//   build-*/bench/engine_bench --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true --benchmark_min_time=0.2

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <unistd.h>

#include "BareDump.h"
#include "EngineKorvaneNetMonitor.h"
#include "NetlinkTables.h"
#include "ScriptedTables.h"
#include "TurnTimes.h"

namespace {

// A network namespace holding lo and count - 1 ifb interfaces, made once
// per size and deleted at exit.
class BenchNamespace {
public:
    explicit BenchNamespace(int count) {
        name = "kz-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count);
        if (::geteuid() != 0 || std::system(("ip netns add " + name).c_str()) != 0)
            return;
        made = true;
        const std::string batch = "/tmp/" + name + ".batch";
        {
            std::ofstream out(batch);
            out << "link set lo up\n";
            for (int i = 1; i < count; ++i)
                out << "link add name kzi" << i << " type ifb\n";
        }
        const bool filled = std::system(("ip -n " + name + " -batch " + batch).c_str()) == 0;
        std::remove(batch.c_str());
        fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ok = filled && fd >= 0;
    }
    ~BenchNamespace() {
        if (fd >= 0)
            ::close(fd);
        if (made)
            std::system(("ip netns del " + name).c_str());
    }
    bool Ok() const { return ok; }

    // Runs make() inside the namespace: sockets opened there stay bound to it.
    template <typename Make> auto Inside(Make make) {
        const int original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ::setns(fd, CLONE_NEWNET);
        auto made = make();
        ::setns(original, CLONE_NEWNET);
        ::close(original);
        return made;
    }

    static BenchNamespace& Of(int count) {
        static std::map<int, std::unique_ptr<BenchNamespace>> spaces;
        auto& space = spaces[count];
        if (!space)
            space = std::make_unique<BenchNamespace>(count);
        return *space;
    }

private:
    std::string name;
    bool made = false;
    bool ok = false;
    int fd = -1;
};

// The least a tick could cost: one RTM_GETSTATS dump of the 64-bit counters,
// every datagram received and walked, nothing kept.
class BareStatsDump {
public:
    int Run() {
        if_stats_msg header{};
        header.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
        return dump.Run(RTM_GETSTATS, header);
    }

private:
    kz::bench::TBareDump dump{NETLINK_ROUTE};
};

// Scripted tables written the way the kernel's tables are: each
// interface's identity row cached, the counters of each tick beside it, and
// the platform's own row writer (whole rows once, then only the counters of
// the same buffer). A tick pays what the engine and the row writer cost, not
// the kernel.
class WrittenTables : public kz::platform::INetworkTables {
public:
    explicit WrittenTables(std::uint32_t count) {
        for (std::uint32_t i = 1; i <= count; ++i)
            identities.push_back(kz::test::MakeRow(i, 0, 0));
        for (const auto& identity : identities)
            readings.push_back({identity.dwIndex, &identity, {}});
        previous = kz::platform::SetNetworkTables(this);
    }
    ~WrittenTables() override { kz::platform::SetNetworkTables(previous); }
    WrittenTables(const WrittenTables&) = delete;
    WrittenTables& operator=(const WrittenTables&) = delete;

    // Every interface received one more byte.
    void Tick() {
        for (auto& reading : readings)
            reading.counters.inOctets += 1;
    }
    std::uint32_t GetIfTable(kz::platform::MIB_IFTABLE* table, std::uint32_t& size, bool) override {
        const auto needed =
            static_cast<std::uint32_t>(offsetof(kz::platform::MIB_IFTABLE, table) +
                                       readings.size() * sizeof(kz::platform::MIB_IFROW));
        if (table == nullptr || size < needed) {
            size = needed;
            return kz::platform::ERROR_INSUFFICIENT_BUFFER;
        }
        writer.Write(table, readings, 1);
        return kz::platform::NO_ERROR;
    }
    std::uint32_t GetIpAddrTable(kz::platform::MIB_IPADDRTABLE* table, std::uint32_t& size,
                                 bool) override {
        if (table == nullptr || size < sizeof(std::uint32_t)) {
            size = sizeof(std::uint32_t);
            return kz::platform::ERROR_INSUFFICIENT_BUFFER;
        }
        table->dwNumEntries = 0;
        return kz::platform::NO_ERROR;
    }

private:
    std::vector<kz::platform::MIB_IFROW> identities;
    std::vector<kz::platform::TNetlinkRowWriter::Reading> readings;
    kz::platform::TNetlinkRowWriter writer;
    kz::platform::INetworkTables* previous = nullptr;
};

void BM_PollScripted(benchmark::State& state) {
    WrittenTables tables(static_cast<std::uint32_t>(state.range(0)));
    kz::TKorvaneNetMonitor monitor;
    std::uint64_t down = 0;
    monitor.OnUpdate = [&](const kz::TTrafficSample& s) { down += s.DownDelta; };
    monitor.Poll(); // meets the interfaces
    for (auto _ : state) {
        tables.Tick();
        monitor.Poll();
    }
    if (down != static_cast<std::uint64_t>(state.iterations() * state.range(0)))
        state.SkipWithError("the sum is not one byte per interface and tick");
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PollScripted)->Arg(8)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The test suite's scripted tables, which copy every row whole into the
// buffer on every fill: the cost of a platform without in-place refresh.
void BM_PollScriptedCopyRows(benchmark::State& state) {
    kz::test::ScriptedTables tables;
    for (std::uint32_t i = 1; i <= state.range(0); ++i)
        tables.interfaces.rows.push_back(kz::test::MakeRow(i, i, i));
    kz::TKorvaneNetMonitor monitor;
    std::uint64_t down = 0;
    monitor.OnUpdate = [&](const kz::TTrafficSample& s) { down += s.DownDelta; };
    monitor.Poll(); // meets the interfaces
    for (auto _ : state) {
        for (auto& row : tables.interfaces.rows)
            row.dwInOctets += 1;
        monitor.Poll();
    }
    benchmark::DoNotOptimize(down);
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PollScriptedCopyRows)
    ->Arg(8)
    ->Arg(64)
    ->Arg(512)
    ->Arg(2048)
    ->Unit(benchmark::kMicrosecond);

void BM_BareGetStatsDump(benchmark::State& state) {
    BenchNamespace& space = BenchNamespace::Of(static_cast<int>(state.range(0)));
    if (!space.Ok()) {
        state.SkipWithError("needs root to make a network namespace");
        return;
    }
    auto dump = space.Inside([] { return std::make_unique<BareStatsDump>(); });
    int messages = 0;
    for (auto _ : state)
        messages = dump->Run();
    if (messages != state.range(0))
        state.SkipWithError("the dump did not see every interface");
    state.counters["rows"] = messages;
}
BENCHMARK(BM_BareGetStatsDump)->Arg(4)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The platform layer alone: one size query and one fill of the kernel's
// interface table into the same buffer, no monitor.
void BM_FillKernel(benchmark::State& state) {
    BenchNamespace& space = BenchNamespace::Of(static_cast<int>(state.range(0)));
    if (!space.Ok()) {
        state.SkipWithError("needs root to make a network namespace");
        return;
    }
    auto tables = space.Inside([] { return std::make_unique<kz::platform::TNetlinkTables>(); });
    std::vector<std::uint32_t> buffer;
    std::uint32_t rows = 0;
    for (auto _ : state) {
        std::uint32_t size = 0;
        tables->GetIfTable(nullptr, size, false);
        if (buffer.size() * 4 < size)
            buffer.resize(size / 4 + 1);
        auto* table = reinterpret_cast<kz::platform::MIB_IFTABLE*>(buffer.data());
        if (tables->GetIfTable(table, size, false) == kz::platform::NO_ERROR)
            rows = table->dwNumEntries;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_FillKernel)->Arg(4)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_PollKernel(benchmark::State& state) {
    BenchNamespace& space = BenchNamespace::Of(static_cast<int>(state.range(0)));
    if (!space.Ok()) {
        state.SkipWithError("needs root to make a network namespace");
        return;
    }
    auto tables = space.Inside([] { return std::make_unique<kz::platform::TNetlinkTables>(); });
    kz::platform::INetworkTables* previous = kz::platform::SetNetworkTables(tables.get());
    {
        kz::TKorvaneNetMonitor monitor;
        std::uint64_t down = 0;
        monitor.OnUpdate = [&](const kz::TTrafficSample& s) { down += s.DownDelta; };
        monitor.Poll(); // meets the interfaces
        for (auto _ : state)
            monitor.Poll();
        benchmark::DoNotOptimize(down);
        state.counters["rows"] = static_cast<double>(monitor.Traffics().size());
        state.counters["wholeRows"] = static_cast<double>(tables->WholeRowsWritten());
    }
    kz::platform::SetNetworkTables(previous);
}
BENCHMARK(BM_PollKernel)->Arg(4)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// A bare dump and a tick taken in turn, each timed on its own, so that both
// meet the same machine at the same moment (other work on a shared machine
// moves the separate benchmarks above apart). Reports the median of each
// and the ratio of the medians.
void BM_TickOverDump(benchmark::State& state) {
    BenchNamespace& space = BenchNamespace::Of(static_cast<int>(state.range(0)));
    if (!space.Ok()) {
        state.SkipWithError("needs root to make a network namespace");
        return;
    }
    auto dump = space.Inside([] { return std::make_unique<BareStatsDump>(); });
    auto tables = space.Inside([] { return std::make_unique<kz::platform::TNetlinkTables>(); });
    kz::platform::INetworkTables* previous = kz::platform::SetNetworkTables(tables.get());
    {
        kz::TKorvaneNetMonitor monitor;
        monitor.Poll(); // meets the interfaces
        kz::bench::TTurnTimes times;
        for (auto _ : state)
            times.Turn([&] { dump->Run(); }, [&] { monitor.Poll(); });
        times.Report(state);
    }
    kz::platform::SetNetworkTables(previous);
}
BENCHMARK(BM_TickOverDump)->Arg(4)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The namespaces are made before any benchmark runs, and the kernel is
    // given a moment to finish the work that making thousands of interfaces
    // leaves behind, so that it does not land on the first benchmark.
    if (::geteuid() == 0) {
        for (const int count : {4, 512, 2048})
            BenchNamespace::Of(count);
        ::sleep(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
