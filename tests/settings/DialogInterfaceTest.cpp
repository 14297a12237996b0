/*
 * Exercises the settings dialog's network-interface drop-down through the DialogTest fixture.
 * Interfaces added with AddInterface appear after the fixed "All Interfaces" row, and
 * FindInterfaceEntry maps an index back to its traffic object. Saving stores the chosen
 * interface's index in Settings(), with -1 standing for All Interfaces.
 */
#include <QAbstractItemView>

#include "DialogFixture.h"

using namespace kz;

// Entries are keyed by index. A second interface with index 2 adds no row. The description is
// trimmed of surrounding blanks and tabs. Calling AddInterfaceEntry again for an interface already
// listed does not duplicate its row.
TEST_F(DialogTest, InterfaceListAppendsEachInterfaceOnceAfterAllInterfaces) {
    EXPECT_EQ(dialog->FindInterfaceEntry(0), nullptr); // only "All Interfaces"
    TKorvaneTraffic* ethernet = AddInterface(2, "  Ethernet adapter\t");
    TKorvaneTraffic* wireless = AddInterface(3, "Wireless adapter");
    AddInterface(2, "Ethernet adapter, seen again"); // same index: not listed again
    dialog->AddInterfaceEntry(wireless);
    EXPECT_EQ(InterfaceEntries(),
              QStringList({"All Interfaces", "Ethernet adapter", "Wireless adapter"}));
    EXPECT_EQ(dialog->FindInterfaceEntry(2), ethernet);
    EXPECT_EQ(dialog->FindInterfaceEntry(3), wireless);
    EXPECT_EQ(dialog->FindInterfaceEntry(4), nullptr);

    // An interface that shows up while the dialog is open joins the open
    // list at its end, and that is no edit of the user's.
    dialog->show();
    // Added while the dialog is shown, the entry goes last with a row height of 16 in the
    // drop-down view. It leaves the current selection and the disabled Apply button as they were.
    AddInterface(9, "Tunnel");
    EXPECT_EQ(InterfaceEntries().last(), "Tunnel");
    EXPECT_EQ(InterfaceEntries().size(), 4);
    EXPECT_EQ(List("cbxConfigNetInterface")->view()->sizeHintForRow(3), 16);
    EXPECT_EQ(List("cbxConfigNetInterface")->currentText(), "All Interfaces");
    EXPECT_FALSE(Button("btnApply")->isEnabled());
}

TEST_F(DialogTest, NegativeIndexMatchesNoInterface) {
    // Adding an interface with index 0xFFFFFFFF shows that -1 still matches no entry. A stored -1
    // then selects row 0, All Interfaces.
    AddInterface(0xFFFFFFFF, "Odd index");
    EXPECT_EQ(dialog->FindInterfaceEntry(-1), nullptr);
    Settings().InterfaceIndex = -1;
    dialog->show();
    EXPECT_EQ(List("cbxConfigNetInterface")->currentIndex(), 0);
}

TEST_F(DialogTest, StoredInterfaceIsSelectedAndOkStoresTheChosenOne) {
    AddInterface(2, "Ethernet adapter");
    AddInterface(5, "Wireless adapter");
    Settings().InterfaceIndex = 5;
    dialog->show();
    EXPECT_EQ(List("cbxConfigNetInterface")->currentText(), "Wireless adapter");

    // Row 0 is All Interfaces, which saves as -1. Choosing a different row than the one shown
    // enables Apply.
    Choose(List("cbxConfigNetInterface"), 0);
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    Click(Button("btnSave"));
    EXPECT_EQ(Settings().InterfaceIndex, -1);

    dialog->show();
    EXPECT_EQ(List("cbxConfigNetInterface")->currentIndex(), 0);
    Choose(List("cbxConfigNetInterface"), 1);
    Click(Button("btnSave"));
    EXPECT_EQ(Settings().InterfaceIndex, 2);
    // The written settings record carries the chosen index, 2, at byte offset 20.
    EXPECT_EQ(FileBytes().at(20), 2);
}

TEST_F(DialogTest, MissingStoredInterfaceShowsAllInterfacesAndOkStoresMinusOne) {
    AddInterface(2, "Ethernet adapter");
    Settings().InterfaceIndex = 7;
    dialog->show();
    EXPECT_EQ(List("cbxConfigNetInterface")->currentIndex(), 0);
    Click(Button("btnSave"));
    EXPECT_EQ(Settings().InterfaceIndex, -1);
}

TEST_F(DialogTest, DescriptionsEqualButForCaseSelectTheFirstListed) {
    AddInterface(4, "Loopback Adapter");
    // The two descriptions differ only in case. Stored index 6 selects row 1, the index-4 entry,
    // so the first of the case-insensitive matches wins and saving stores 4.
    AddInterface(6, "LOOPBACK adapter");
    EXPECT_EQ(InterfaceEntries().size(), 3); // both listed: they differ by index
    Settings().InterfaceIndex = 6;
    dialog->show();
    EXPECT_EQ(List("cbxConfigNetInterface")->currentIndex(), 1);
    Click(Button("btnSave"));
    EXPECT_EQ(Settings().InterfaceIndex, 4);
}

TEST_F(DialogTest, RenamedEntryFollowsAndARemovedOneLeavesTheList) {
    TKorvaneTraffic* ethernet = AddInterface(2, "eth0");
    TKorvaneTraffic* veth = AddInterface(3, "veth1");
    AddInterface(4, "wlan0");
    ethernet->Description = QStringLiteral("lan0");
    // UpdateInterfaceEntry relabels the existing row in place. RemoveInterfaceEntry drops both the
    // row and its index lookup.
    dialog->UpdateInterfaceEntry(ethernet);
    dialog->RemoveInterfaceEntry(veth);
    EXPECT_EQ(InterfaceEntries(), QStringList({"All Interfaces", "lan0", "wlan0"}));
    EXPECT_EQ(dialog->FindInterfaceEntry(3), nullptr);
    EXPECT_EQ(dialog->FindInterfaceEntry(2), ethernet);
}
