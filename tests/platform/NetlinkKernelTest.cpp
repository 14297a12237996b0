// The kernel's own tables in a private network namespace: a veth pair moves
// a known number of bytes and the monitor must count exactly what the kernel
// counted; interfaces come and go between ticks. Needs root.

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <QSize>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include "EngineKorvaneNetMonitor.h"
#include "NetFunctions.h"
#include "NetNamespace.h"
#include "NetlinkTables.h"
#include "ProcNetDev.h"

namespace kz {
namespace {

using test::ProcNetDev;

// Sends Ethernet frames of the given sizes out of an interface: no protocol
// answers them, so they are the only bytes that move.
std::uint64_t SendFrames(const char* from, const std::vector<std::size_t>& sizes) {
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(::if_nametoindex(from));
    to.sll_halen = ETH_ALEN;
    std::uint64_t total = 0;
    for (const std::size_t size : sizes) {
        std::vector<unsigned char> frame(size, 0x5A);
        std::memset(frame.data(), 0xFF, 6);     // broadcast
        std::memset(frame.data() + 6, 0x02, 6); // a local source address
        frame[12] = 0x88;                       // local experimental ethertype
        frame[13] = 0xB5;
        const ssize_t sent = ::sendto(fd, frame.data(), frame.size(), 0,
                                      reinterpret_cast<sockaddr*>(&to), sizeof(to));
        EXPECT_EQ(sent, static_cast<ssize_t>(size)) << std::strerror(errno);
        total += size;
    }
    ::close(fd);
    return total;
}

// Brings the interfaces up and waits until the kernel can send on them: a
// veth end gets its queue only when the link watcher has seen the carrier,
// which may take a while; frames sent before that are dropped.
void BringUp(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        ASSERT_TRUE(test::NetNamespace::Run("ip link set " + name + " up")) << name;
    for (const std::string& name : names) {
        if (name == "lo")
            continue; // its state stays UNKNOWN
        const std::string ready =
            "ip -o link show " + name + " | grep 'state UP' | grep -vq 'qdisc noop'";
        int tries = 0;
        while (!test::NetNamespace::Run(ready) && ++tries < 500)
            ::usleep(10000);
        ASSERT_LT(tries, 500) << name << " never came up";
    }
}

class KernelTablesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        KZ_NEED_NAMESPACE(ns);
        tables = std::make_unique<platform::TNetlinkTables>(
            platform::TNetlinkTables::Options{GetParam()});
        previous = platform::SetNetworkTables(tables.get());
    }
    void TearDown() override {
        if (tables) {
            platform::SetNetworkTables(previous);
        }
    }
    static void Sh(const std::string& command) {
        ASSERT_TRUE(test::NetNamespace::Run(command)) << command;
    }
    // The veth pair kza (index 500) and kzb (501), made again under the same
    // indexes after a deletion.
    static void MakePair() {
        Sh("ip link add name kza index 500 type veth peer name kzb index 501");
    }
    // The pair made and up, and a monitor over it, its samples kept, that
    // has counted 40 frames sent from kza.
    static void CountFramesOnPair(TKorvaneNetMonitor& monitor,
                                  std::vector<TTrafficSample>& samples) {
        ASSERT_NO_FATAL_FAILURE(MakePair());
        ASSERT_NO_FATAL_FAILURE(BringUp({"kza", "kzb"}));
        monitor.OnUpdate = [&samples](const TTrafficSample& s) { samples.push_back(s); };
        monitor.Poll();
        SendFrames("kza", std::vector<std::size_t>(40, 1500));
        monitor.Poll();
        ASSERT_EQ(samples.back().UpDelta, 40U * 1500);
    }

    test::NetNamespace ns;
    std::unique_ptr<platform::TNetlinkTables> tables;
    platform::INetworkTables* previous = nullptr;
    // The interface the meter's settings would choose, for the monitors
    // that are told it.
    std::int32_t chosen = -1;
};

TEST_P(KernelTablesTest, DeltasAddUpToWhatTheKernelCounted) {
    Sh("ip link add name kza type veth peer name kzb");
    ASSERT_NO_FATAL_FAILURE(BringUp({"lo", "kza", "kzb"}));
    const std::uint32_t a = ::if_nametoindex("kza");
    const std::uint32_t b = ::if_nametoindex("kzb");

    TKorvaneNetMonitor monitor;
    monitor.ChosenInterface = [this] { return chosen; };
    std::vector<std::uint32_t> announced;
    std::vector<TTrafficSample> samples;
    monitor.OnNewInterface = [&](TKorvaneTraffic* t) { announced.push_back(t->Index); };
    monitor.OnUpdate = [&](const TTrafficSample& s) { samples.push_back(s); };
    monitor.Poll();
    ASSERT_EQ(announced.size(), 3U); // lo, kza, kzb
    ASSERT_NE(monitor.FindTraffic(a), nullptr);
    EXPECT_EQ(monitor.FindTraffic(a)->Description, QStringLiteral("kza"));
    EXPECT_EQ(monitor.FindTraffic(a)->Type, platform::IF_TYPE_ETHERNET_CSMACD);

    const auto before = ProcNetDev();
    const std::uint64_t sent = SendFrames("kza", {60, 1514, 777, 64, 1000});
    const auto after = ProcNetDev();
    // Loopback traffic in the same tick must not reach the sum.
    monitor.Poll();
    ASSERT_EQ(samples.size(), 2U);

    const std::uint64_t kernelUp = after.at("kza").tx - before.at("kza").tx;
    const std::uint64_t kernelDown = after.at("kzb").rx - before.at("kzb").rx;
    EXPECT_EQ(kernelUp, sent);
    EXPECT_EQ(kernelDown, sent);
    EXPECT_EQ(monitor.FindTraffic(a)->UpDelta, kernelUp);
    EXPECT_EQ(monitor.FindTraffic(a)->DownDelta, after.at("kza").rx - before.at("kza").rx);
    EXPECT_EQ(monitor.FindTraffic(b)->DownDelta, kernelDown);
    EXPECT_EQ(monitor.FindTraffic(b)->UpDelta, after.at("kzb").tx - before.at("kzb").tx);
    EXPECT_EQ(samples[1].DownDelta, kernelDown);
    EXPECT_EQ(samples[1].UpDelta, kernelUp);

    // One end chosen: its own sample.
    chosen = static_cast<std::int32_t>(b);
    const std::uint64_t more = SendFrames("kza", {200, 300});
    monitor.Poll();
    EXPECT_EQ(samples.back().DownDelta, more);
    EXPECT_EQ(samples.back().UpDelta, 0U);
    EXPECT_EQ(samples.back().DownOctets, ProcNetDev().at("kzb").rx);
    chosen = -1;

    // An interface added between ticks: announced in the tick that sees it,
    // summed from the next one.
    Sh("ip link add name kzc type veth peer name kzd");
    ASSERT_NO_FATAL_FAILURE(BringUp({"kzc", "kzd"}));
    monitor.Poll();
    ASSERT_EQ(announced.size(), 5U);
    const std::uint32_t c = ::if_nametoindex("kzc");
    ASSERT_NE(monitor.FindTraffic(c), nullptr);
    EXPECT_EQ(monitor.FindTraffic(c)->Description, QStringLiteral("kzc"));
    const std::uint64_t third = SendFrames("kzc", {400});
    monitor.Poll();
    EXPECT_EQ(samples.back().DownDelta, third);
    EXPECT_EQ(samples.back().UpDelta, third);

    // Removed between ticks: out of the sum at once, counters kept.
    Sh("ip link del kzc");
    const std::uint64_t fourth = SendFrames("kza", {500});
    monitor.Poll();
    EXPECT_EQ(samples.back().DownDelta, fourth);
    EXPECT_EQ(samples.back().UpDelta, fourth);
    EXPECT_EQ(monitor.Traffics().size(), 5U);
    EXPECT_NE(monitor.FindTraffic(c), nullptr);
    EXPECT_EQ(announced.size(), 5U);
}

TEST_P(KernelTablesTest, ReCreatedIndexCountsOnlyTheNewInterfacesBytes) {
    TKorvaneNetMonitor monitor;
    std::vector<TTrafficSample> samples;
    ASSERT_NO_FATAL_FAILURE(CountFramesOnPair(monitor, samples));

    // Deleted and made again under the same indexes between two ticks: the
    // new pair's counters start from 0, below the old ones.
    Sh("ip link del kza");
    ASSERT_NO_FATAL_FAILURE(MakePair());
    ASSERT_NO_FATAL_FAILURE(BringUp({"kza", "kzb"}));
    const std::uint64_t sent = SendFrames("kza", {100, 200});
    const auto kernel = ProcNetDev();
    monitor.Poll();
    EXPECT_EQ(samples.back().UpDelta, kernel.at("kza").tx + kernel.at("kzb").tx);
    EXPECT_EQ(samples.back().DownDelta, kernel.at("kza").rx + kernel.at("kzb").rx);
    EXPECT_EQ(samples.back().UpDelta, sent);
    EXPECT_EQ(monitor.FindTraffic(500)->UpDelta, sent);
    EXPECT_EQ(monitor.FindTraffic(501)->DownDelta, sent);
}

TEST_P(KernelTablesTest, AfterLostEventsACounterThatWentDownIsANewInterface) {
    // An event socket too small for what follows: the deletion is lost.
    tables = std::make_unique<platform::TNetlinkTables>(
        platform::TNetlinkTables::Options{GetParam(), 1});
    platform::SetNetworkTables(tables.get());
    TKorvaneNetMonitor monitor;
    std::vector<TTrafficSample> samples;
    ASSERT_NO_FATAL_FAILURE(CountFramesOnPair(monitor, samples));

    Sh("ip link del kza");
    ASSERT_NO_FATAL_FAILURE(MakePair());
    for (int i = 0; i < 10; ++i)
        Sh("ip link add name kzf" + std::to_string(i) + " type ifb");
    ASSERT_NO_FATAL_FAILURE(BringUp({"kza", "kzb"}));
    const std::uint64_t sent = SendFrames("kza", {100, 200});
    monitor.Poll();
    EXPECT_GT(tables->LostEvents(), 0);
    EXPECT_EQ(samples.back().UpDelta, sent);
    EXPECT_EQ(samples.back().DownDelta, sent);
}

TEST_P(KernelTablesTest, AllCountsTheDefaultRoutesInterfaceAlone) {
    // kza holds the default route; kzc and kzd carry local traffic.
    Sh("ip link add name kza type veth peer name kzb");
    Sh("ip link add name kzc type veth peer name kzd");
    ASSERT_NO_FATAL_FAILURE(BringUp({"lo", "kza", "kzb", "kzc", "kzd"}));
    Sh("ip addr add 10.77.0.1/24 dev kza");
    Sh("ip route add default via 10.77.0.2 dev kza");
    const std::uint32_t a = ::if_nametoindex("kza");

    TKorvaneNetMonitor monitor;
    std::vector<TTrafficSample> samples;
    monitor.OnUpdate = [&](const TTrafficSample& s) { samples.push_back(s); };
    monitor.Poll();
    const auto before = ProcNetDev();
    SendFrames("kzc", {1500, 1500, 900});
    SendFrames("kzd", {700});
    const std::uint64_t up = SendFrames("kza", {1000, 60});
    const std::uint64_t down = SendFrames("kzb", {333});
    const auto after = ProcNetDev();
    monitor.Poll();
    EXPECT_EQ(monitor.Uplinks().Uplinks(), std::vector<std::uint32_t>{a});
    EXPECT_EQ(samples.back().UpDelta, after.at("kza").tx - before.at("kza").tx);
    EXPECT_EQ(samples.back().DownDelta, after.at("kza").rx - before.at("kza").rx);
    EXPECT_EQ(samples.back().UpDelta, up);
    EXPECT_EQ(samples.back().DownDelta, down);

    // The route leaves with its link: the sum falls back at the next tick
    // to every interface but loopback.
    Sh("ip link set kza down");
    monitor.Poll();
    EXPECT_TRUE(monitor.Uplinks().Uplinks().empty());
    const std::uint64_t local = SendFrames("kzc", {400});
    monitor.Poll();
    EXPECT_EQ(samples.back().UpDelta, local);
    EXPECT_EQ(samples.back().DownDelta, local);
}

TEST_P(KernelTablesTest, BridgeWithAPortIsCountedOnce) {
    // No default route: every interface but loopback and the bridge's port.
    // Without snooping the bridge joins no router-discovery group, so it sends
    // no IGMP reports of its own a moment after it comes up.
    Sh("ip link add name kzbr type bridge mcast_snooping 0");
    Sh("ip link add name kza type veth peer name kzb");
    Sh("ip link set kza master kzbr");
    ASSERT_NO_FATAL_FAILURE(BringUp({"lo", "kzbr", "kza", "kzb"}));
    TKorvaneNetMonitor monitor;
    std::vector<TTrafficSample> samples;
    monitor.OnUpdate = [&](const TTrafficSample& s) { samples.push_back(s); };
    monitor.Poll();
    // Broadcasts into the port reach the bridge itself: counted by the port
    // and by the bridge, summed once.
    const auto before = ProcNetDev();
    const std::uint64_t sent = SendFrames("kzb", {1200, 800, 64});
    const auto after = ProcNetDev();
    monitor.Poll();
    const auto delta = [&](const char* name) { return after.at(name).rx - before.at(name).rx; };
    ASSERT_EQ(delta("kza"), sent);
    ASSERT_GT(delta("kzbr"), 0U); // the frames less their Ethernet headers
    ASSERT_EQ(delta("kzb"), 0U);
    EXPECT_EQ(samples.back().DownDelta, delta("kzbr"));
    EXPECT_EQ(samples.back().UpDelta, sent); // kzb's
}

TEST_P(KernelTablesTest, RenamesAndLaterAddressesAreFollowed) {
    Sh("ip link add name kza type veth peer name kzb");
    TKorvaneNetMonitor monitor;
    std::vector<QString> changed;
    monitor.OnInterfaceChange = [&](TKorvaneTraffic* t) { changed.push_back(t->Description); };
    monitor.Poll();
    const std::uint32_t a = ::if_nametoindex("kza");
    ASSERT_NE(monitor.FindTraffic(a), nullptr);
    EXPECT_TRUE(monitor.FindTraffic(a)->IPAddress.isEmpty());
    monitor.Poll();
    EXPECT_TRUE(changed.empty()); // nothing changed, nothing announced

    Sh("ip link set kza name kzup");
    Sh("ip addr add 10.77.0.1/24 dev kzup");
    monitor.Poll();
    EXPECT_EQ(monitor.FindTraffic(a)->Description, QStringLiteral("kzup"));
    EXPECT_EQ(monitor.FindTraffic(a)->IPAddress, QStringLiteral(" 10. 77.  0.  1"));
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(changed.back(), QStringLiteral("kzup"));
}

TEST_P(KernelTablesTest, SizeProtocolAndLinkChanges) {
    Sh("ip link add name kza type veth peer name kzb");
    std::uint32_t size = 0;
    ASSERT_EQ(tables->GetIfTable(nullptr, size, false), platform::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, offsetof(platform::MIB_IFTABLE, table) + 3 * sizeof(MIB_IFROW));
    std::vector<std::uint64_t> buffer(size / 8 + 1);
    auto* table = reinterpret_cast<platform::MIB_IFTABLE*>(buffer.data());
    ASSERT_EQ(tables->GetIfTable(table, size, true), platform::NO_ERROR);
    EXPECT_EQ(table->dwNumEntries, 3U);

    // A table that grew past the size answers 122 again, with the new size.
    Sh("ip link add name kzc type ifb");
    std::uint32_t same = size;
    EXPECT_EQ(tables->GetIfTable(table, same, false), platform::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(same, size + sizeof(MIB_IFROW));

    // A link change announced by the kernel refreshes the cached identity.
    Sh("ip link set kza mtu 1280");
    TMIBIfArray rows;
    GetMibIfArray(rows);
    ASSERT_EQ(rows.size(), 4U);
    const std::uint32_t a = ::if_nametoindex("kza");
    const auto row =
        std::find_if(rows.begin(), rows.end(), [a](const MIB_IFROW& r) { return r.dwIndex == a; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->dwMtu, 1280U);
    EXPECT_EQ(row->dwPhysAddrLen, 6U);

    // Nothing changed: the cache is not rebuilt.
    const int refreshes = tables->IdentityRefreshes();
    rows.clear();
    GetMibIfArray(rows);
    rows.clear();
    GetMibIfArray(rows);
    EXPECT_EQ(tables->IdentityRefreshes(), refreshes);
    EXPECT_EQ(tables->UsesGetStats(), GetParam());
    // The same array refilled: every row had only its counters refreshed.
    EXPECT_EQ(tables->WholeRowsWritten(), 0U);

    // A renamed interface: its row is written whole again, name included,
    // though the array and the order are the same.
    const std::uint32_t c = ::if_nametoindex("kzc");
    Sh("ip link set kzc name kzd");
    rows.clear();
    GetMibIfArray(rows);
    const auto renamed =
        std::find_if(rows.begin(), rows.end(), [c](const MIB_IFROW& r) { return r.dwIndex == c; });
    ASSERT_NE(renamed, rows.end());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(renamed->bDescr)), "kzd");
    EXPECT_EQ(renamed->wszName[2], u'd');
    EXPECT_GT(tables->WholeRowsWritten(), 0U);
}

TEST_P(KernelTablesTest, AddressesSortedInDottedOrder) {
    Sh("ip link add name kza type veth peer name kzb");
    Sh("ip addr add 192.168.50.1/24 dev kza");
    Sh("ip addr add 10.20.0.1/16 dev kza");
    Sh("ip addr add 10.3.0.1/8 dev kzb");
    TMibIPAddrArray rows;
    GetMibIPAddrArray(rows);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(IPAddrToText(rows[0].dwAddr), QStringLiteral(" 10.  3.  0.  1"));
    EXPECT_EQ(IPAddrToText(rows[1].dwAddr), QStringLiteral(" 10. 20.  0.  1"));
    EXPECT_EQ(IPAddrToText(rows[2].dwAddr), QStringLiteral("192.168. 50.  1"));
    EXPECT_EQ(IPAddrToText(rows[1].dwMask), QStringLiteral("255.255.  0.  0"));
    MIB_IFROW row{};
    row.dwIndex = ::if_nametoindex("kza");
    TKorvaneTraffic traffic(row, {});
    EXPECT_EQ(traffic.IPAddress, QStringLiteral(" 10. 20.  0.  1"));
}

INSTANTIATE_TEST_SUITE_P(Counters, KernelTablesTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return info.param ? "GetStats" : "GetLinkFallback";
                         });

} // namespace
} // namespace kz
