// Per-program traffic against the real kernel, in network namespaces the
// test makes: a bulk TCP sender (in a desktop program's cgroup scope when
// cgroups can be made, so that its desktop file names it), a TCP receiver
// told apart by its executable, and a UDP sender, all through a veth pair
// to a peer namespace with a default route. The programs' rows must match
// the bytes they moved within 3 %, the UDP bytes must land in the remainder,
// and the rows must add up to the interface's count in the kernel. Then the
// same run as an unprivileged user (uid 65534) through korvane-zivav-stat:
// root's sockets are "Other users", never named. Needs root.

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <net/if.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "EngineKorvaneNetMonitor.h"
#include "KernelSocketSource.h"
#include "NetNamespace.h"
#include "NetlinkTables.h"
#include "ProcNetDev.h"
#include "ProcessFiles.h"
#include "ProgramAccountant.h"
#include "ProgramNamer.h"

extern char** environ;

namespace kz {
namespace {

constexpr std::uint64_t BulkBytes = 3 * 1000 * 1000;
constexpr std::uint64_t ReceiveBytes = 2 * 1000 * 1000;
constexpr std::uint64_t UdpBytes = 400 * 1000;
constexpr std::uint64_t ShortBytes = 100 * 1000;

// The kernel's byte counts of one interface of this thread's namespace.
std::pair<std::uint64_t, std::uint64_t> DevBytes(const std::string& name) {
    const auto all = test::ProcNetDev();
    const auto found = all.find(name);
    return found == all.end() ? std::pair<std::uint64_t, std::uint64_t>{}
                              : std::pair{found->second.rx, found->second.tx};
}

// Runs a shell command from this thread (and so in its namespace) without
// waiting for it.
pid_t Start(const std::string& command) {
    pid_t pid = -1;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ),
              0)
        << command;
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Running(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

void Sh(const std::string& command) {
    ASSERT_TRUE(test::NetNamespace::Run(command)) << command;
}

class ProgramKernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ_NEED_NAMESPACE(ns);
        ASSERT_TRUE(folder.isValid());
        peer = ns.Name() + "-peer";
        Sh("ip netns add " + peer);
        peerMade = true;
        Sh("ip link add kzp0 type veth peer name kzp1 netns " + peer);
        Sh("ip addr add 10.79.0.1/24 dev kzp0");
        Sh("ip link set lo up");
        Sh("ip link set kzp0 up");
        Sh("ip route add default via 10.79.0.2");
        Sh("ip netns exec " + peer + " ip addr add 10.79.0.2/24 dev kzp1");
        Sh("ip netns exec " + peer + " ip link set lo up");
        Sh("ip netns exec " + peer + " ip link set kzp1 up");
        int tries = 0;
        while (!test::NetNamespace::Run("ip -o link show kzp0 | grep -q 'state UP'") &&
               ++tries < 500)
            ::usleep(10000);
        ASSERT_LT(tries, 500) << "kzp0 never came up";
        index = static_cast<std::int32_t>(::if_nametoindex("kzp0"));
        ASSERT_GT(index, 0);

        // The mover under the names its rows should carry, readable by all.
        const std::string dir = folder.path().toStdString();
        ::chmod(dir.c_str(), 0755);
        for (const char* name : {"kz-bulk-send", "kz-bulk-recv", "kz-udp-send"}) {
            const std::string target = dir + "/" + name;
            ASSERT_TRUE(QFile::copy(KZ_TCP_MOVER, QString::fromStdString(target))) << target;
            ::chmod(target.c_str(), 0755);
        }
        mover = dir + "/kz-bulk-send";
        servers.push_back(Start("exec ip netns exec " + peer + " " + mover + " listen-sink 5001"));
        servers.push_back(Start("exec ip netns exec " + peer + " " + mover +
                                " listen-source 5002 " + std::to_string(ReceiveBytes)));

        tables = std::make_unique<platform::TNetlinkTables>();
        previous = platform::SetNetworkTables(tables.get());
        MakeScope();
    }

    void TearDown() override {
        for (const pid_t pid : servers) {
            ::kill(pid, SIGTERM);
            Wait(pid);
        }
        // The servers ran under `ip netns exec`: what is left in the peer.
        if (peerMade) {
            test::NetNamespace::Run("ip netns pids " + peer + " | xargs -r kill");
            test::NetNamespace::Run("ip netns del " + peer);
        }
        if (tables)
            platform::SetNetworkTables(previous);
        if (!scope.empty()) {
            ::rmdir(scope.c_str());
            ::rmdir(slice.c_str());
        }
    }

    // A desktop program's scope in the cgroup v2 tree and its desktop file,
    // when the tree is there to write in; else the sender goes by its
    // executable's name.
    void MakeScope() {
        const std::string mount = platform::FindCgroup2Mount();
        if (mount.empty())
            return;
        slice = mount + "/kz-test-" + std::to_string(::getpid()) + ".slice";
        const std::string path = slice + "/app-kztest-kz\\x2dbulk\\x2dsender-1.scope";
        if (::mkdir(slice.c_str(), 0755) != 0 || ::mkdir(path.c_str(), 0755) != 0) {
            ::rmdir(slice.c_str());
            return;
        }
        // A process must be able to join it (a tree managed by another
        // writer may refuse): tried with one that ends at once.
        if (Wait(Start("echo $$ > '" + path + "/cgroup.procs'")) != 0) {
            ::rmdir(path.c_str());
            ::rmdir(slice.c_str());
            return;
        }
        scope = path;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QDir(data).mkpath("applications");
        QFile desktop(data + "/applications/kz-bulk-sender.desktop");
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Bulk Sender\nIcon=kz-bulk\n");
    }

    // The sender's command: moved into the scope first when there is one.
    std::string SendCommand(std::uint64_t bytes) const {
        const std::string run =
            "exec " + mover + " send 10.79.0.2 5001 " + std::to_string(bytes) + " >/dev/null";
        return scope.empty() ? run : "echo $$ > '" + scope + "/cgroup.procs' && " + run;
    }
    std::string SenderName() const { return scope.empty() ? "kz-bulk-send" : "Bulk Sender"; }

    test::NetNamespace ns;
    std::string peer;
    bool peerMade = false;
    // A path without spaces: it goes into shell commands.
    QTemporaryDir folder{QDir::tempPath() + "/kz-programs.XXXXXX"};
    std::string mover;
    std::vector<pid_t> servers;
    std::int32_t index = 0;
    std::string slice, scope;
    std::unique_ptr<platform::TNetlinkTables> tables;
    platform::INetworkTables* previous = nullptr;
};

TEST_F(ProgramKernelTest, RowsMatchWhatEachProgramMoved) {
    TKernelSocketSource source;
    ASSERT_TRUE(source.Subscribed());
    TProgramNamer::Places places = TProgramNamer::SystemPlaces();
    TProgramNamer namer(places);
    TProgramAccountant accountant(source, namer);
    accountant.LocalAddresses = MachineIPv4Addresses;
    TKorvaneNetMonitor monitor;
    monitor.ChosenInterface = [this] { return index; };
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> rows;
    std::uint64_t interfaceDown = 0, interfaceUp = 0, over = 0, carried = 0;
    int ticks = 0;
    monitor.OnUpdate = [&](const TTrafficSample& sample) {
        const std::vector<std::uint32_t> interfaces = SampledInterfaces(monitor, index);
        const TProgramTick tick = accountant.Tick(sample.DownDelta, sample.UpDelta, &interfaces);
        EXPECT_EQ(accountant.LastError(), 0);
        std::uint64_t down = 0, up = 0;
        for (const TProgramUse& row : tick.Rows) {
            rows[row.Name].first += row.DownBytes;
            rows[row.Name].second += row.UpBytes;
            down += row.DownBytes;
            up += row.UpBytes;
        }
        EXPECT_EQ(down, sample.DownDelta + tick.OverDownBytes - tick.CarriedDownBytes);
        EXPECT_EQ(up, sample.UpDelta + tick.OverUpBytes - tick.CarriedUpBytes);
        interfaceDown += sample.DownDelta;
        interfaceUp += sample.UpDelta;
        over += tick.OverDownBytes + tick.OverUpBytes;
        carried += tick.CarriedDownBytes + tick.CarriedUpBytes;
        ++ticks;
    };
    const auto before = DevBytes("kzp0");
    monitor.Poll();

    const std::string dir = folder.path().toStdString();
    const pid_t sender = Start(SendCommand(BulkBytes));
    const pid_t receiver =
        Start("exec " + dir + "/kz-bulk-recv receive 10.79.0.2 5002 >" + dir + "/received");
    const pid_t udp = Start("exec " + dir + "/kz-udp-send udp 10.79.0.2 5003 " +
                            std::to_string(UdpBytes) + " >/dev/null");
    bool shortDone = false;
    for (int round = 0; round < 200; ++round) {
        ::usleep(150 * 1000);
        monitor.Poll();
        // A connection that opens and closes within one tick.
        if (!shortDone && ticks >= 3) {
            EXPECT_EQ(Wait(Start("exec " + dir + "/kz-udp-send send 10.79.0.2 5001 " +
                                 std::to_string(ShortBytes) + " >/dev/null")),
                      0);
            shortDone = true;
        }
        if (shortDone && !Running(sender) && !Running(receiver) && !Running(udp))
            break;
    }
    // The closings of the last sockets come with the next ticks.
    for (int extra = 0; extra < 3; ++extra) {
        ::usleep(150 * 1000);
        monitor.Poll();
    }
    const auto after = DevBytes("kzp0");
    EXPECT_EQ(Wait(sender), 0);
    EXPECT_EQ(Wait(receiver), 0);
    EXPECT_EQ(Wait(udp), 0);
    std::ifstream receivedFile(dir + "/received");
    std::uint64_t received = 0;
    receivedFile >> received;
    EXPECT_EQ(received, ReceiveBytes);

    std::string seen;
    for (const auto& [name, bytes] : rows)
        seen +=
            name + " " + std::to_string(bytes.first) + "/" + std::to_string(bytes.second) + "; ";
    const auto within = [](std::uint64_t value, std::uint64_t expected) {
        return value >= expected * 97 / 100 && value <= expected * 103 / 100;
    };
    EXPECT_TRUE(within(rows[SenderName()].second, BulkBytes)) << seen;
    EXPECT_TRUE(within(rows["kz-bulk-recv"].first, ReceiveBytes)) << seen;
    // The UDP sender has no row; its bytes, and the short connection's, are
    // in the remainder, which also holds the headers.
    EXPECT_EQ(rows.count("kz-udp-send"), 0U) << seen;
    const auto& rest = rows[TProgramAccountant::UnattributedName];
    EXPECT_GE(rest.second, UdpBytes + ShortBytes) << seen;
    // The rows add up to what the kernel counted on the interface: a tick's
    // excess (sockets read a moment after the interface) was all taken back
    // by the ticks after it.
    EXPECT_EQ(over, carried) << seen;
    EXPECT_EQ(interfaceDown, after.first - before.first) << seen;
    EXPECT_EQ(interfaceUp, after.second - before.second) << seen;
    std::uint64_t down = 0, up = 0;
    for (const auto& [name, bytes] : rows) {
        down += bytes.first;
        up += bytes.second;
    }
    EXPECT_EQ(down, after.first - before.first) << seen;
    EXPECT_EQ(up, after.second - before.second) << seen;
    std::printf("attributed: %.1f %% of the bytes down, %.1f %% up (%s)\n",
                100.0 * (down - rest.first) / std::max<std::uint64_t>(down, 1),
                100.0 * (up - rest.second) / std::max<std::uint64_t>(up, 1), seen.c_str());
}

// An ordinary user sees root's sockets as "Other users", with their bytes,
// and never their programs' names.
TEST_F(ProgramKernelTest, AnotherUsersSocketsAreOtherUsers) {
    const std::string dir = folder.path().toStdString();
    const std::string stat = dir + "/korvane-zivav-stat";
    ASSERT_TRUE(QFile::copy(KZ_STAT_TOOL, QString::fromStdString(stat)));
    ::chmod(stat.c_str(), 0755);
    const std::string home = dir + "/nobody";
    ::mkdir(home.c_str(), 0777);
    ::chmod(home.c_str(), 0777);
    const pid_t tool = Start("HOME=" + home + " XDG_DATA_HOME=" + home +
                             " XDG_CONFIG_HOME=" + home + " XDG_RUNTIME_DIR=" + home +
                             " exec setpriv --reuid=65534 --regid=65534 --clear-groups " + stat +
                             " --programs --live --json -n 6 -i " + std::to_string(index) + " >" +
                             dir + "/lines 2>" + dir + "/errors");
    // The tool's first tick starts its counts; the transfer comes after.
    ::usleep(1500 * 1000);
    ASSERT_TRUE(Running(tool)) << "the tool ended early";
    EXPECT_EQ(Wait(Start(SendCommand(BulkBytes))), 0);
    EXPECT_EQ(Wait(tool), 0);
    std::ifstream lines(dir + "/lines");
    std::string line, all;
    std::uint64_t others = 0;
    while (std::getline(lines, line)) {
        all += line + "\n";
        if (line.find("\"program\": \"Other users\"") == std::string::npos)
            continue;
        const auto at = line.find("\"up_bytes\": ");
        ASSERT_NE(at, std::string::npos) << line;
        others += std::stoull(line.substr(at + 12));
    }
    std::ifstream errors(dir + "/errors");
    const std::string errorText((std::istreambuf_iterator<char>(errors)), {});
    EXPECT_EQ(errorText, "");
    EXPECT_GE(others, BulkBytes * 97 / 100) << all;
    EXPECT_LE(others, BulkBytes * 103 / 100) << all;
    EXPECT_EQ(all.find("Bulk Sender"), std::string::npos) << all;
    EXPECT_EQ(all.find("kz-bulk"), std::string::npos) << all;
}

} // namespace
} // namespace kz
