// The row filling's own rules: the sysfs speed text and the interface type.
// The identity and counters of a row are checked from parsed messages in
// NetlinkMessagesTest and through the row writer in NetlinkRowWriterTest.

#include <cstdint>

#include <gtest/gtest.h>
#include <linux/if_arp.h>

#include "NetlinkRows.h"

namespace kz::platform::netlink {
namespace {

TEST(NetlinkRows, SpeedAndType) {
    const struct {
        const char* text;
        std::uint64_t speed;
    } speeds[] = {
        {"1000\n", 1000000000U},
        {"10\n", 10000000U},
        {"-1\n", 0},
        {"0\n", 0},
        {"", 0},
        {"fast\n", 0},
        {"4294\n", 4294000000U},
        {"4295\n", 4295000000ULL},
        {"100000\n", 100000000000ULL},
        {"400000\n", 400000000000ULL},
        {"18446744073709\n", 18446744073709000000ULL},
        {"18446744073710\n", UINT64_MAX},
        {"99999999999999999999999\n", UINT64_MAX},
    };
    for (const auto& s : speeds)
        EXPECT_EQ(SpeedFromText(s.text), s.speed) << s.text;

    EXPECT_EQ(InterfaceType(ARPHRD_LOOPBACK, false), IF_TYPE_SOFTWARE_LOOPBACK);
    EXPECT_EQ(InterfaceType(ARPHRD_ETHER, false), IF_TYPE_ETHERNET_CSMACD);
    EXPECT_EQ(InterfaceType(ARPHRD_ETHER, true), IF_TYPE_IEEE80211);
    EXPECT_EQ(InterfaceType(ARPHRD_PPP, false), IF_TYPE_PPP);
    EXPECT_EQ(InterfaceType(ARPHRD_NONE, false), IF_TYPE_TUNNEL);
    EXPECT_EQ(InterfaceType(ARPHRD_INFINIBAND, false), IF_TYPE_OTHER);
}

} // namespace
} // namespace kz::platform::netlink
