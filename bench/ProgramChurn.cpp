// Memory of the per-program accounting under socket churn: 100,000 short
// TCP connections (1,000 bytes each way out, the peer closing first) from
// one network namespace to another, in 10 rounds of 10,000, with one tick
// of the accountant after every 250 connections, so that most sockets open
// and close between two ticks (matched or not by their closing
// notification) and some are seen by a dump. The resident memory after the
// first round is the baseline; the last round must leave it within 256 KiB.
// Prints both readings and the growth; exits 1 above the bound. Root only.
//
//   build-*/bench/kz_program_churn [ROUNDS]     (default 10)

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <malloc.h>
#include <unistd.h>

#include "KernelSocketSource.h"
#include "ProgramAccountant.h"
#include "ProgramNamer.h"
#include "TwoNamespaces.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// One short connection: 1,000 bytes out, then the peer closes it first.
bool ShortConnection(kz::bench::TwoNamespaces& spaces) {
    const int fd = spaces.Connect();
    if (fd < 0)
        return false;
    char bytes[1000] = {};
    const bool sent = ::write(fd, bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
    while (::read(fd, bytes, sizeof(bytes)) > 0) {
    }
    ::close(fd);
    return sent;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    // KZ_CHURN_TICKS=0: the same connections without the accountant's ticks,
    // the growth that the churn alone brings.
    const bool ticking = qEnvironmentVariable("KZ_CHURN_TICKS") != QLatin1String("0");
    constexpr int PerRound = 10000;
    constexpr int PerTick = 250;
    kz::bench::TwoNamespaces spaces("pchurn");
    if (!spaces.Ok() || !spaces.StartPeer(false)) {
        std::fprintf(stderr, "needs root to make network namespaces\n");
        return 2;
    }
    auto source = spaces.Here([] { return std::make_unique<kz::TKernelSocketSource>(); });
    kz::TProgramNamer namer(kz::TProgramNamer::SystemPlaces());
    kz::TProgramAccountant accountant(*source, namer);
    accountant.Tick(0, 0);
    long first = 0, last = 0;
    std::size_t mostFollowed = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (int i = 0; i < PerRound; ++i) {
            if (!ShortConnection(spaces)) {
                std::fprintf(stderr, "connection %d of round %d failed\n", i, round);
                return 2;
            }
            if (ticking && (i + 1) % PerTick == 0) {
                accountant.Tick(1000000, 1000000);
                mostFollowed = std::max(mostFollowed, accountant.Followed());
            }
        }
        // Two more ticks: what closed is forgotten.
        accountant.Tick(0, 0);
        accountant.Tick(0, 0);
        last = ResidentKiB();
        if (round == 1)
            first = last;
        const struct mallinfo2 heap = ::mallinfo2();
        std::printf(
            "round %d: %ld KiB resident, heap %zu KiB in use of %zu, %zu sockets followed\n", round,
            last, heap.uordblks / 1024, heap.arena / 1024, accountant.Followed());
    }
    std::printf("first round %ld KiB, last %ld KiB, growth %ld KiB (bound 256); at most %zu "
                "sockets followed at once; closings lost %d times\n",
                first, last, last - first, mostFollowed, accountant.LostClosings());
    return last - first > 256 ? 1 : 0;
}
