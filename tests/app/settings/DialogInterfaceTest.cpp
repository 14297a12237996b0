/*
 * Tests the dialog's network interface list. It covers the order in which entries are appended
 * after "All Interfaces", that an index is listed only once, that descriptions are trimmed, and
 * that an entry is renamed in place or removed. It also covers how a stored InterfaceIndex selects
 * an entry when the dialog opens, and what OK writes back when the user makes no other choice or
 * picks an entry.
 */
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include <QAbstractItemView>

#include "DialogFixture.h"

using namespace kz;

TEST_F(DialogTest, InterfaceListAppendsEachInterfaceOnceAfterAllInterfaces) {
    EXPECT_EQ(dialog->FindInterfaceEntry(0), nullptr); // only "All Interfaces"
    // The leading spaces and the trailing tab do not appear in the entry; it is listed as
    // "Ethernet adapter".
    TKorvaneTraffic* ethernet = AddInterface(2, "  Ethernet adapter\t");
    TKorvaneTraffic* wireless = AddInterface(3, "Wireless adapter");
    AddInterface(2, "Ethernet adapter, seen again"); // same index: not listed again
    // Listing an interface that is already present again leaves the list at three entries.
    dialog->AddInterfaceEntry(wireless);
    EXPECT_EQ(InterfaceEntries(),
              QStringList({"All Interfaces", "Ethernet adapter", "Wireless adapter"}));
    EXPECT_EQ(dialog->FindInterfaceEntry(2), ethernet);
    EXPECT_EQ(dialog->FindInterfaceEntry(3), wireless);
    EXPECT_EQ(dialog->FindInterfaceEntry(4), nullptr);

    // An interface that shows up while the dialog is open joins the open
    // list at its end, and that is no edit of the user's.
    dialog->show();
    AddInterface(9, "Tunnel");
    EXPECT_EQ(InterfaceEntries().last(), "Tunnel");
    EXPECT_EQ(InterfaceEntries().size(), 4);
    EXPECT_EQ(List("cbxConfigNetInterface")->view()->sizeHintForRow(3), 16);
    EXPECT_EQ(List("cbxConfigNetInterface")->currentText(), "All Interfaces");
    EXPECT_FALSE(Button("btnApply")->isEnabled());
}

// A stored interface index: which entry the open dialog shows, and what OK
// stores without any other choice.
struct StoredIndexCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, const char*>> interfaces;
    std::int32_t stored;
    int shownRow;
    std::int32_t storedByOk;
};

// gtest prints only the case's name when a parameterised case fails.
void PrintTo(const StoredIndexCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogStoredIndexTest : public DialogTest,
                              public ::testing::WithParamInterface<StoredIndexCase> {};

TEST_P(DialogStoredIndexTest, ShownEntryAndWhatOkStores) {
    const StoredIndexCase& c = GetParam();
    // The first case lists an interface with index 0xFFFFFFFF, which is the same bit pattern as
    // the stored -1.
    for (const auto& [index, description] : c.interfaces)
        AddInterface(index, description);
    // Every interface is listed, even with descriptions equal but for case.
    EXPECT_EQ(InterfaceEntries().size(), static_cast<int>(c.interfaces.size()) + 1);
    EXPECT_EQ(dialog->FindInterfaceEntry(-1), nullptr); // not even index 2^32 - 1
    Settings().InterfaceIndex = c.stored;
    dialog->show();
    // shownRow counts from the top of the list: stored 5 with interfaces 2 and 5 selects row 2,
    // because row 0 is "All Interfaces" and row 1 is index 2.
    EXPECT_EQ(List("cbxConfigNetInterface")->currentIndex(), c.shownRow);
    // btnSave is the dialog's OK button.
    Click(Button("btnSave"));
    EXPECT_EQ(Settings().InterfaceIndex, c.storedByOk);
}

INSTANTIATE_TEST_SUITE_P(
    StoredIndex, DialogStoredIndexTest,
    ::testing::Values(
        StoredIndexCase{"NegativeIndexMatchesNoInterface", {{0xFFFFFFFF, "Odd index"}}, -1, 0, -1},
        StoredIndexCase{"StoredInterfaceIsSelected",
                        {{2, "Ethernet adapter"}, {5, "Wireless adapter"}},
                        5,
                        2,
                        5},
        StoredIndexCase{"MissingStoredInterfaceShowsAllInterfacesAndOkStoresMinusOne",
                        {{2, "Ethernet adapter"}},
                        7,
                        0,
                        -1},
        StoredIndexCase{"DescriptionsEqualButForCaseSelectTheFirstListed",
                        {{4, "Loopback Adapter"}, {6, "LOOPBACK adapter"}},
                        6,
                        1,
                        4}),
    [](const ::testing::TestParamInfo<StoredIndexCase>& info) { return info.param.name; });

TEST_F(DialogTest, OkStoresTheChosenInterface) {
    AddInterface(2, "Ethernet adapter");
    AddInterface(5, "Wireless adapter");
    Settings().InterfaceIndex = 5;
    dialog->show();
    EXPECT_EQ(List("cbxConfigNetInterface")->currentText(), "Wireless adapter");

    // Row 0 is "All Interfaces". Choosing it enables Apply, and OK then stores -1.
    Choose(List("cbxConfigNetInterface"), 0);
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    Click(Button("btnSave"));
    EXPECT_EQ(Settings().InterfaceIndex, -1);

    dialog->show();
    // After -1 was saved, the reopened dialog shows "All Interfaces".
    EXPECT_EQ(List("cbxConfigNetInterface")->currentIndex(), 0);
    Choose(List("cbxConfigNetInterface"), 1);
    Click(Button("btnSave"));
    EXPECT_EQ(Settings().InterfaceIndex, 2);
    // The saved file holds the chosen index 2 at byte offset 20.
    EXPECT_EQ(FileBytes().at(20), 2);
}

TEST_F(DialogTest, RenamedEntryFollowsAndARemovedOneLeavesTheList) {
    TKorvaneTraffic* ethernet = AddInterface(2, "eth0");
    TKorvaneTraffic* veth = AddInterface(3, "veth1");
    AddInterface(4, "wlan0");
    ethernet->Description = QStringLiteral("lan0");
    // The entry keeps its place in the list and takes the counter's new description.
    dialog->UpdateInterfaceEntry(ethernet);
    dialog->RemoveInterfaceEntry(veth);
    EXPECT_EQ(InterfaceEntries(), QStringList({"All Interfaces", "lan0", "wlan0"}));
    // Once removed, index 3 can no longer be found, while index 2 still maps to the same counter.
    EXPECT_EQ(dialog->FindInterfaceEntry(3), nullptr);
    EXPECT_EQ(dialog->FindInterfaceEntry(2), ethernet);
}
