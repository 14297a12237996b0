// The accountant over scripted dumps and closing notifications: what each
// tick's rows say when counters grow, sockets close, cookies come back,
// counters go down, and sockets talk only inside this machine.

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "ProgramAccountant.h"

namespace kz {
namespace {

using platform::netlink::TcpSocketRecord;

// One scripted tick of the kernel: the closings drained, then the dump.
struct KernelTick {
    std::vector<TcpSocketRecord> closed;
    std::vector<TcpSocketRecord> dump;
    int dumpError = 0;
};

// The accountant drains the closings at every tick, and dumps only when it
// needs to: each tick's script is taken at the drain.
class ScriptedSockets : public ITcpSocketSource {
public:
    std::deque<KernelTick> ticks;
    KernelTick current;
    int dumps = 0;
    int Dump(std::vector<TcpSocketRecord>& sockets) override {
        ++dumps;
        sockets = current.dump;
        return current.dumpError;
    }
    bool DrainClosed(const ClosedSink& sink) override {
        current = ticks.front();
        ticks.pop_front();
        for (const TcpSocketRecord& socket : current.closed)
            sink(socket);
        return true;
    }
};

// Names a socket "p<uid>" and counts how often it was asked; uid 0 stays
// unnamed.
class UidNamer : public IProgramNamer {
public:
    int asked = 0;
    std::optional<TProgramUse> Name(const TcpSocketRecord& socket) override {
        ++asked;
        if (socket.uid == 0)
            return std::nullopt;
        TProgramUse use;
        use.Key = use.Name = "p" + std::to_string(socket.uid);
        return use;
    }
};

TcpSocketRecord Socket(std::uint64_t cookie, std::uint32_t uid, std::uint64_t down,
                       std::uint64_t up, std::uint32_t inode = 0, const char* local = "10.0.0.2",
                       const char* remote = "192.0.2.9") {
    TcpSocketRecord s;
    s.family = AF_INET;
    s.state = TCP_ESTABLISHED;
    inet_pton(AF_INET, local, s.localAddress);
    inet_pton(AF_INET, remote, s.remoteAddress);
    s.localPort = static_cast<std::uint16_t>(30000 + cookie);
    s.remotePort = 443;
    s.uid = uid;
    s.inode = inode ? inode : static_cast<std::uint32_t>(1000 + cookie);
    s.cookie = cookie;
    s.hasCounters = true;
    s.bytesReceived = down;
    s.bytesAcked = up;
    return s;
}

TcpSocketRecord Closing(std::uint64_t cookie, std::uint64_t down, std::uint64_t up) {
    TcpSocketRecord s = Socket(cookie, 0, down, up);
    s.uid = 0; // closing notifications carry neither owner nor inode
    s.inode = 0;
    s.state = TCP_CLOSE;
    return s;
}

// "name down/up" per row, the Unattributed row as "rest", and the excess.
std::string Rows(const TProgramTick& tick) {
    std::string text;
    std::uint64_t down = 0, up = 0;
    for (const TProgramUse& row : tick.Rows) {
        text += (text.empty() ? "" : " ") +
                (row.Kind == TProgramKind::Unattributed ? std::string("rest") : row.Name) + " " +
                std::to_string(row.DownBytes) + "/" + std::to_string(row.UpBytes);
        down += row.DownBytes;
        up += row.UpBytes;
    }
    if (tick.OverDownBytes || tick.OverUpBytes)
        text +=
            " over " + std::to_string(tick.OverDownBytes) + "/" + std::to_string(tick.OverUpBytes);
    if (tick.CarriedDownBytes || tick.CarriedUpBytes)
        text += " carried " + std::to_string(tick.CarriedDownBytes) + "/" +
                std::to_string(tick.CarriedUpBytes);
    // The rows add up to the interface, plus the excess, less what an
    // earlier excess took off the rest.
    EXPECT_EQ(down, tick.InterfaceDownBytes + tick.OverDownBytes - tick.CarriedDownBytes) << text;
    EXPECT_EQ(up, tick.InterfaceUpBytes + tick.OverUpBytes - tick.CarriedUpBytes) << text;
    EXPECT_EQ(tick.Rows.back().Kind, TProgramKind::Unattributed) << text;
    return text;
}

// 10.0.0.2 on interface 2, 10.0.0.3 on interface 3.
void TwoAddresses(std::vector<TProgramAccountant::LocalAddress>& addresses) {
    in_addr a{}, b{};
    inet_pton(AF_INET, "10.0.0.3", &b);
    inet_pton(AF_INET, "10.0.0.2", &a);
    addresses = {{b.s_addr, 3}, {a.s_addr, 2}};
}

struct Step {
    KernelTick kernel;
    std::uint64_t interfaceDown;
    std::uint64_t interfaceUp;
    const char* rows;
};

void RunScript(const char* what, const std::vector<Step>& steps) {
    ScriptedSockets source;
    UidNamer namer;
    TProgramAccountant accountant(source, namer);
    accountant.LocalAddresses = TwoAddresses;
    int number = 0;
    for (const Step& step : steps) {
        source.ticks.push_back(step.kernel);
        ++number;
        EXPECT_EQ(Rows(accountant.Tick(step.interfaceDown, step.interfaceUp)), step.rows)
            << what << ", tick " << number;
    }
}

TEST(ProgramAccountant, Scripts) {
    RunScript("counters grow; the first dump's counts are where counting starts",
              {
                  {{{}, {Socket(1, 7, 100, 50)}}, 1000, 500, "rest 1000/500"},
                  {{{}, {Socket(1, 7, 300, 80), Socket(2, 8, 40, 0)}},
                   1000,
                   500,
                   "p7 200/30 p8 40/0 rest 760/470"},
                  {{{}, {Socket(1, 7, 300, 80), Socket(2, 8, 1040, 0)}},
                   2000,
                   0,
                   "p8 1000/0 rest 1000/0"},
              });
    RunScript("a closing socket's last growth comes from its notification, even a tick late",
              {
                  {{{}, {Socket(1, 7, 0, 0), Socket(2, 8, 0, 0)}}, 0, 0, "rest 0/0"},
                  {{{Closing(1, 600, 60)}, {Socket(2, 8, 10, 0)}},
                   700,
                   70,
                   "p7 600/60 p8 10/0 rest 90/10"},
                  // Socket 2 closed after that dump: missing from this one,
                  // its notification comes with the next tick.
                  {{{}, {}}, 5, 5, "rest 5/5"},
                  {{{Closing(2, 30, 4)}, {}}, 50, 50, "p8 20/4 rest 30/46"},
                  // Closed twice, or a cookie never dumped: nothing to add.
                  {{{Closing(2, 90, 9), Closing(99, 5000, 5000)}, {}}, 10, 10, "rest 10/10"},
              });
    RunScript("a cookie back on another socket starts from zero; a count going down adds nothing",
              {
                  {{{}, {Socket(5, 7, 1000, 1000, 77)}}, 0, 0, "rest 0/0"},
                  {{{}, {Socket(5, 7, 30, 20, 88)}}, 100, 100, "p7 30/20 rest 70/80"},
                  {{{}, {Socket(5, 7, 10, 25, 88)}}, 100, 100, "p7 0/5 rest 100/95"},
                  {{{}, {Socket(5, 7, 15, 25, 88)}}, 100, 100, "p7 5/0 rest 95/100"},
              });
    RunScript("more than the interface moved: the rest is 0 and the excess said",
              {
                  {{{}, {}}, 0, 0, "rest 0/0"},
                  {{{}, {Socket(1, 7, 500, 10), Socket(2, 9, 100, 300)}},
                   550,
                   400,
                   "p7 500/10 p9 100/300 rest 0/90 over 50/0"},
              });
    // The sockets are read just after the interface: bytes the interface
    // counts in the next tick may be in this tick's programs. The next rests
    // give them back, so that over the ticks the rows add up to the
    // interface (here 1000 + 1000 + 80 down, rows 1100 + 950 + 30).
    RunScript("an excess is taken off the next rests, not counted twice",
              {
                  {{{}, {Socket(1, 7, 0, 0)}}, 0, 0, "rest 0/0"},
                  {{{}, {Socket(1, 7, 1100, 0)}}, 1000, 0, "p7 1100/0 rest 0/0 over 100/0"},
                  {{{}, {Socket(1, 7, 2050, 0)}}, 1000, 0, "p7 950/0 rest 0/0 carried 50/0"},
                  {{{}, {}}, 80, 0, "rest 30/0 carried 50/0"},
                  {{{}, {}}, 80, 0, "rest 80/0"},
              });
    RunScript("a lasting excess is said in each tick and carried no further than two ticks",
              {
                  {{{}, {Socket(1, 7, 0, 0)}}, 0, 0, "rest 0/0"},
                  {{{}, {Socket(1, 7, 500, 0)}}, 10, 0, "p7 500/0 rest 0/0 over 490/0"},
                  {{{}, {Socket(1, 7, 1000, 0)}}, 10, 0, "p7 500/0 rest 0/0 over 490/0"},
                  {{{}, {Socket(1, 7, 1000, 0)}}, 100, 0, "rest 80/0 carried 20/0"},
              });
    RunScript(
        "unnamed sockets and a failed dump leave their bytes in the rest",
        {
            {{{}, {}}, 0, 0, "rest 0/0"},
            {{{}, {Socket(1, 0, 100, 100), Socket(2, 7, 1, 1)}}, 300, 300, "p7 1/1 rest 299/299"},
            {{{}, {Socket(2, 7, 500, 500)}, ENOBUFS}, 900, 900, "rest 900/900"},
            // The next good dump finds the growth of both ticks.
            {{{}, {Socket(2, 7, 700, 600)}}, 900, 900, "p7 699/599 rest 201/301"},
        });
    RunScript(
        "a tick in which the interface moved nothing is not dumped; the next dump finds it all",
        {
            {{{}, {Socket(1, 7, 0, 0)}}, 0, 0, "rest 0/0"},
            {{{}, {Socket(1, 7, 50, 50)}}, 0, 0, "rest 0/0"},
            // Missing from the dumps of idle ticks is not gone.
            {{{}, {}}, 0, 0, "rest 0/0"},
            {{{}, {}}, 0, 0, "rest 0/0"},
            // Traffic one way alone is traffic.
            {{{}, {Socket(1, 7, 80, 90)}}, 0, 100, "p7 80/90 rest 0/10 over 80/0"},
            {{{}, {Socket(1, 7, 100, 90)}}, 50, 0, "p7 20/0 rest 30/0"},
            // A closing in an idle tick is still matched.
            {{{Closing(1, 105, 95)}, {}}, 0, 0, "p7 5/5 rest 0/0 over 5/5"},
        });
    RunScript("sockets with both ends on this machine are left out",
              {
                  {{{}, {}}, 0, 0, "rest 0/0"},
                  {{{},
                    {Socket(1, 7, 100, 100, 0, "127.0.0.1", "127.0.0.1"),
                     Socket(2, 7, 100, 100, 0, "10.0.0.2", "10.0.0.3"),
                     // Both ends of one connection, neither address in the table.
                     [] {
                         TcpSocketRecord a = Socket(3, 7, 100, 100, 0, "172.16.0.1", "172.16.0.2");
                         a.localPort = 5000;
                         a.remotePort = 6000;
                         return a;
                     }(),
                     [] {
                         TcpSocketRecord b = Socket(4, 7, 100, 100, 0, "172.16.0.2", "172.16.0.1");
                         b.localPort = 6000;
                         b.remotePort = 5000;
                         return b;
                     }(),
                     // One local address, the other end away: counted.
                     Socket(5, 8, 9, 9, 0, "10.0.0.3", "192.0.2.1")}},
                   10,
                   10,
                   "p8 9/9 rest 1/1"},
              });
}

// A tick counts the sockets of the interfaces whose bytes it has: those
// whose local address is on another interface keep their counts moving but
// add nothing; those whose address is not in the table count.
TEST(ProgramAccountant, SocketsOfOtherInterfacesLeftOut) {
    ScriptedSockets source;
    UidNamer namer;
    TProgramAccountant accountant(source, namer);
    accountant.LocalAddresses = TwoAddresses;
    const auto sockets = [](std::uint64_t bytes) {
        return std::vector<TcpSocketRecord>{Socket(1, 7, bytes, 0, 0, "10.0.0.2"),
                                            Socket(2, 8, bytes, 0, 0, "10.0.0.3"),
                                            Socket(3, 9, bytes, 0, 0, "172.16.0.9")};
    };
    for (std::uint64_t bytes : {0, 10, 30, 60, 100})
        source.ticks.push_back({{}, sockets(bytes)});
    const std::vector<std::uint32_t> second{2}, third{3}, both{2, 3}, neither{};
    accountant.Tick(0, 0, &second);
    EXPECT_EQ(Rows(accountant.Tick(100, 0, &second)), "p7 10/0 p9 10/0 rest 80/0");
    EXPECT_EQ(Rows(accountant.Tick(100, 0, &third)), "p8 20/0 p9 20/0 rest 60/0");
    EXPECT_EQ(Rows(accountant.Tick(100, 0, &both)), "p7 30/0 p8 30/0 p9 30/0 rest 10/0");
    EXPECT_EQ(Rows(accountant.Tick(100, 0, &neither)), "p9 40/0 rest 60/0");
}

TEST(ProgramAccountant, IPv6LoopbackAndListeningLeftOut) {
    ScriptedSockets source;
    UidNamer namer;
    TProgramAccountant accountant(source, namer);
    TcpSocketRecord v6 = Socket(1, 7, 100, 100);
    v6.family = AF_INET6;
    std::memset(v6.localAddress, 0, 16);
    std::memset(v6.remoteAddress, 0, 16);
    v6.localAddress[15] = v6.remoteAddress[15] = 1; // ::1
    TcpSocketRecord mapped = Socket(2, 7, 100, 100);
    mapped.family = AF_INET6;
    const std::uint8_t mappedLoopback[16] = {0, 0, 0,    0,    0,   0, 0, 0,
                                             0, 0, 0xff, 0xff, 127, 0, 0, 1};
    std::memcpy(mapped.remoteAddress, mappedLoopback, 16);
    std::memcpy(mapped.localAddress, mappedLoopback, 16);
    TcpSocketRecord listening = Socket(3, 7, 100, 100);
    listening.state = TCP_LISTEN;
    TcpSocketRecord away = Socket(4, 9, 100, 100);
    away.family = AF_INET6;
    away.remoteAddress[0] = 0x20;
    source.ticks = {{{}, {}}, {{}, {v6, mapped, listening, away}}};
    accountant.Tick(0, 0);
    EXPECT_EQ(Rows(accountant.Tick(100, 100)), "p9 100/100 rest 0/0");
    // Each socket was named once at most, local ones never.
    EXPECT_EQ(namer.asked, 1);
    EXPECT_EQ(accountant.Followed(), 3U);
}

// Under churn the followed sockets stay those of the last two dumps.
TEST(ProgramAccountant, ForgetsSocketsThatAreGone) {
    ScriptedSockets source;
    UidNamer namer;
    TProgramAccountant accountant(source, namer);
    for (std::uint64_t round = 0; round < 50; ++round) {
        KernelTick tick;
        for (std::uint64_t i = 0; i < 100; ++i)
            tick.dump.push_back(Socket(round * 100 + i + 1, 7, 10, 10));
        source.ticks.push_back(tick);
        accountant.Tick(1, 1);
        EXPECT_LE(accountant.Followed(), 200U);
    }
    EXPECT_EQ(namer.asked, 5000);
    EXPECT_EQ(source.dumps, 50);
    // Idle ticks dump nothing and forget nothing.
    for (int idle = 0; idle < 5; ++idle) {
        source.ticks.push_back({});
        accountant.Tick(0, 0);
    }
    EXPECT_EQ(source.dumps, 50);
    EXPECT_EQ(accountant.Dumps(), 50U);
    EXPECT_EQ(accountant.Followed(), 200U);
}

} // namespace
} // namespace kz
