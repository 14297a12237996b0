/*
 * Drives the configuration form TfrmConfiguration through the DialogTest fixture: its fixed
 * layout, tab order, the record shown at first showing, and what OK, Apply, Cancel and the close
 * box write to the in-memory record and to the settings file. Each test sets Settings() before
 * show(), because each showing refills the controls from that record. It then acts through Click,
 * Choose and mouse presses and compares the record and FileBytes() with Encoded() of an expected
 * record, as hex so that a mismatch prints readable bytes. The fixture fields notifications,
 * reported, pickerAnswers and pickerStarts count saves, collect error messages and script the
 * colour picker.
 */
#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <ostream>

#include "DialogFixture.h"

using namespace kz;

namespace {

// One expected control: its object name, its rectangle in its parent's coordinates, and its
// caption, where a null caption means the caption is not checked.
struct Placement {
    const char* name;
    QRect geometry; // inside the parent
    const char* caption;
};

// Every named control of the form, where it sits and what it says.
const Placement Controls[] = {
    {"pctConfiguration", {16, 10, 581, 353}, nullptr},
    {"gbxGeneralOption", {14, 16, 219, 223}, "General Options"},
    {"cbxConfigShowWindowCaption", {16, 25, 162, 17}, "Show Window Caption "},
    {"cbxConfigAlwaysOnTop", {16, 46, 97, 17}, "Window On Top"},
    {"cbxConfigLaunchAtStartup", {16, 69, 162, 17}, "Launch on System Startup"},
    {"cbxConfigStartWithMinimize", {16, 92, 162, 17}, "Start With Minimize "},
    {"cbxConfigShowGridLines", {16, 113, 162, 17}, "Show Grid Lines"},
    {"cbxConfigShowBitsPerSecond", {16, 136, 196, 17}, "Show rates in bits per second"},
    {"cbxConfigTransparent", {16, 162, 156, 17}, "Transparent Windows"},
    {"cbxConfigTransparentValue", {36, 188, 67, 22}, nullptr},
    {"gbxConfigMonitorColor", {240, 16, 317, 71}, "Display Color"},
    {"shpConfigGridColor", {15, 20, 17, 17}, nullptr},
    {"shpConfigBackColor", {15, 43, 17, 17}, nullptr},
    {"gbxConfigDownGraphDisplay", {241, 93, 315, 67}, "Download Graph Display"},
    {"shpConfigDownGraphColor", {13, 27, 17, 17}, nullptr},
    {"cbxConfigDownGraphType", {202, 27, 101, 19}, nullptr},
    {"gbxConfigUpGraphDisplay", {241, 167, 315, 71}, "Upload Graph Display"},
    {"shpConfigUpGraphColor", {13, 29, 17, 17}, nullptr},
    {"cbxConfigUpGraphType", {202, 27, 102, 19}, nullptr},
    {"gbxConfigNetworkInterface", {14, 252, 542, 54}, "Network Interface Monitor "},
    {"cbxConfigNetInterface", {16, 20, 513, 22}, nullptr},
    {"btnSave", {290, 374, 109, 25}, "OK"},
    {"btnApply", {406, 374, 91, 25}, "Apply"},
    {"btnCancel", {506, 374, 75, 25}, "Cancel"},
};

// A label is checked by its parent's object name and its top-left point only, not by its size.
struct LabelPlacement {
    const char* name;
    const char* parent;
    QPoint at;
    const char* caption;
};

// Each label sits inside the group box named as its parent, so its point is relative to that box.
const LabelPlacement Labels[] = {
    {"lblTransparentValue", "gbxGeneralOption", {108, 190}, "% Visible"},
    {"lblConfigGridColor", "gbxConfigMonitorColor", {40, 22}, "Monitor Grid Color"},
    {"lblConfigBackColor", "gbxConfigMonitorColor", {40, 45}, "Monitor Background Color"},
    {"lblConfigDownGraphColor", "gbxConfigDownGraphDisplay", {38, 29}, "Color Graph "},
    {"lblConfigDownGraphType", "gbxConfigDownGraphDisplay", {132, 29}, "Graph Type"},
    {"lblConfigUpGraphColor", "gbxConfigUpGraphDisplay", {42, 31}, "Color Graph "},
    {"lblConfigUpGraphType", "gbxConfigUpGraphDisplay", {134, 31}, "Graph Type"},
};

// Gives a button's text or a group box's title, and an empty string for any other widget; the
// tests ask only for entries whose table caption is not null.
QString Caption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

// Collects the item texts in row order so that a whole list compares as one QStringList.
QStringList Entries(QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

// A record unlike the defaults in every field the dialog edits.
TMeterSettings CustomRecord() {
    // Starting from s{} gives the fields not set below a fixed value, so the round trip also shows
    // that the dialog writes them back unchanged.
    TMeterSettings s{};
    s.AlwaysOnTop = 0;
    s.ShowWindowCaption = 0;
    s.LaunchAtStartup = 0;
    s.StartMinimized = 1;
    s.ShowGridLines = 0;
    s.Transparent = 1;
    s.ShowBitsPerSecond = 1;
    s.TransparencyPercent = 50;
    s.BackColor = 0x332211;
    s.GridColor = 0x665544;
    s.InterfaceIndex = -1;
    s.DownGraphColor = 0xFF00FF;
    s.DownGraphType = 1;
    s.UpGraphColor = clActiveCaption; // a system colour is kept as such
    s.UpGraphType = 0;
    // The window position is not on the form; OK must carry these values through to the record and
    // file as stored.
    s.WindowLeft = 0xFFF8;
    s.WindowTop = 48;
    return s;
}

} // namespace

// Checks the form before and after its first showing: fixed 608 by 413 size, start position,
// window buttons, font, every control's place and caption, the tab pages, list entries, and the
// default and disabled buttons.
TEST_F(DialogTest, FormHasEveryControlInPlaceAndStartsHidden) {
    EXPECT_EQ(dialog->objectName(), "frmConfiguration");
    EXPECT_EQ(dialog->windowTitle(), "Korvane Zivav Configuration");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->size(), QSize(608, 413));
    EXPECT_EQ(dialog->minimumSize(), QSize(608, 413));
    EXPECT_EQ(dialog->maximumSize(), QSize(608, 413));
    // The position is checked before show(), while the form is still hidden.
    EXPECT_EQ(dialog->pos(), QPoint(350, 202));
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Only the close box is offered; minimising and maximising are not.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog->font().pointSize(), 8);
    EXPECT_EQ(dialog->font().families().value(0), "MS Sans Serif");

    dialog->show(); // captions are fitted to their text at the first showing
    for (const Placement& c : Controls) {
        QWidget* w = Find<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        // Check boxes keep their designed top-left and height, but their width is only a lower
        // bound, checked against both the table and the caption's size hint.
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            // A check box may be wider than designed, never so narrow that
            // its caption is clipped.
            EXPECT_EQ(box->geometry().topLeft(), c.geometry.topLeft()) << c.name;
            EXPECT_EQ(box->height(), c.geometry.height()) << c.name;
            EXPECT_GE(box->width(), c.geometry.width()) << c.name;
            EXPECT_GE(box->width(), box->sizeHint().width()) << c.name;
        } else {
            // Every other control must match its designed rectangle exactly.
            EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        }
        if (c.caption) {
            // Captions compare exactly, so trailing spaces such as in "Show Window Caption " are
            // part of the expectation.
            EXPECT_EQ(Caption(w), QString::fromLatin1(c.caption)) << c.name;
        }
    }
    for (const LabelPlacement& l : Labels) {
        auto* label = Find<QLabel>(l.name);
        ASSERT_NE(label, nullptr);
        // The parent's name ties the label to its group box, which makes the position below
        // relative to that box.
        EXPECT_EQ(label->parentWidget()->objectName(), l.parent) << l.name;
        EXPECT_EQ(label->pos(), l.at) << l.name;
        EXPECT_EQ(label->text(), l.caption) << l.name;
    }

    auto* pages = Find<QTabWidget>("pctConfiguration");
    // ASSERT rather than EXPECT, because the loop below indexes pages 0 to 3.
    ASSERT_EQ(pages->count(), 4);
    const char* pageNames[] = {"tshGeneral", "tshGraph", "tshReport", "tshLimits"};
    const char* tabTexts[] = {"Configuration", "Graph Config", "Report Config", "Data Limit"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), pageNames[i]);
        EXPECT_EQ(pages->tabText(i), tabTexts[i]);
        // All four pages exist, but only Configuration (0) and Data Limit (3) show a tab.
        EXPECT_EQ(pages->isTabVisible(i), i == 0 || i == 3) << i;
    }
    EXPECT_EQ(pages->currentIndex(), 0);
    // The General Options box lies directly on the first page, so its Controls rectangle is in
    // page coordinates.
    EXPECT_EQ(Find<QWidget>("gbxGeneralOption")->parentWidget(), pages->widget(0));

    // Ten fixed percentages in steps of ten; no other value can be chosen, since the lists are not
    // editable.
    EXPECT_EQ(Entries(List("cbxConfigTransparentValue")),
              QStringList({"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
    EXPECT_EQ(Entries(List("cbxConfigDownGraphType")), QStringList({"Bar", "Line", "Area"}));
    EXPECT_EQ(Entries(List("cbxConfigUpGraphType")), QStringList({"Bar", "Line", "Area"}));
    EXPECT_EQ(Entries(List("cbxConfigNetInterface")), QStringList({"All Interfaces"}));
    for (const char* name : {"cbxConfigTransparentValue", "cbxConfigDownGraphType",
                             "cbxConfigUpGraphType", "cbxConfigNetInterface"})
        EXPECT_FALSE(List(name)->isEditable()) << name;
    // Entries are plain text rows of a fixed height.
    const struct {
        const char* name;
        int height;
    } rows[] = {{"cbxConfigTransparentValue", 16},
                {"cbxConfigNetInterface", 16},
                {"cbxConfigDownGraphType", 13},
                {"cbxConfigUpGraphType", 13}};
    // Row height is read from the popup view's size hint for the first row: 16 pixels for the
    // percentage and interface lists, 13 for the two graph-type lists.
    for (const auto& r : rows)
        EXPECT_EQ(List(r.name)->view()->sizeHintForRow(0), r.height) << r.name;
    // As the default button, OK answers the Enter key.
    EXPECT_TRUE(Button("btnSave")->isDefault());
    // Apply starts disabled and is enabled only by a user edit.
    EXPECT_FALSE(Button("btnApply")->isEnabled());
}

// Checks that focus moves from the tab widget through the first page's controls, then to OK,
// Cancel and Apply.
TEST_F(DialogTest, TabOrderRunsThroughThePageThenOkCancelApply) {
    const QStringList expected = {"pctConfiguration",
                                  "cbxConfigAlwaysOnTop",
                                  "cbxConfigShowWindowCaption",
                                  "cbxConfigLaunchAtStartup",
                                  "cbxConfigTransparent",
                                  "cbxConfigTransparentValue",
                                  "cbxConfigStartWithMinimize",
                                  "cbxConfigShowGridLines",
                                  "cbxConfigShowBitsPerSecond",
                                  "cbxConfigNetInterface",
                                  "cbxConfigDownGraphType",
                                  "cbxConfigUpGraphType",
                                  "btnSave",
                                  "btnCancel",
                                  "btnApply"};
    // Walks the focus chain once round from the tab widget, keeping the first visit of each listed
    // name and skipping any other widget, so only the listed controls' relative order is compared.
    QStringList order;
    QWidget* start = Find<QWidget>("pctConfiguration");
    QWidget* w = start;
    do {
        if (expected.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    EXPECT_EQ(order, expected);
}

// With the fixture's default record, the controls show these values.
TEST_F(DialogTest, FirstShowingShowsTheDefaultRecord) {
    dialog->show();
    EXPECT_TRUE(Box("cbxConfigAlwaysOnTop")->isChecked());
    EXPECT_TRUE(Box("cbxConfigShowWindowCaption")->isChecked());
    EXPECT_TRUE(Box("cbxConfigLaunchAtStartup")->isChecked());
    EXPECT_TRUE(Box("cbxConfigShowGridLines")->isChecked());
    EXPECT_TRUE(Box("cbxConfigTransparent")->isChecked());
    EXPECT_FALSE(Box("cbxConfigStartWithMinimize")->isChecked());
    EXPECT_FALSE(Box("cbxConfigShowBitsPerSecond")->isChecked());
    EXPECT_EQ(List("cbxConfigTransparentValue")->currentText(), "80");
    EXPECT_TRUE(List("cbxConfigTransparentValue")->isEnabled());
    // Swatch colours read back as TColor values, the grid's default being 0x1F1F1F.
    EXPECT_EQ(Swatch("shpConfigGridColor")->Color(), 0x1F1F1Fu);
    EXPECT_EQ(Swatch("shpConfigBackColor")->Color(), clBlack);
    EXPECT_EQ(Swatch("shpConfigDownGraphColor")->Color(), clRed);
    EXPECT_EQ(Swatch("shpConfigUpGraphColor")->Color(), clLime);
    EXPECT_EQ(List("cbxConfigDownGraphType")->currentText(), "Bar");
    EXPECT_EQ(List("cbxConfigUpGraphType")->currentText(), "Bar");
    EXPECT_EQ(List("cbxConfigNetInterface")->currentText(), "All Interfaces");
    // Filling the controls is not an edit.
    EXPECT_FALSE(Button("btnApply")->isEnabled());
}

// Looks at rendered pixels: each 17 by 17 swatch is filled with its colour inside a one-pixel
// black outline.
TEST_F(DialogTest, SwatchesAreFilledSquaresWithABlackOutline) {
    dialog->show();
    const QImage image = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A pixel ratio of 1 keeps image pixels equal to widget coordinates; otherwise the offsets
    // below would land elsewhere.
    ASSERT_EQ(image.devicePixelRatio(), 1.0);
    ASSERT_EQ(image.size(), QSize(608, 413));
    const struct {
        const char* name;
        QRgb fill;
    } swatches[] = {{"shpConfigGridColor", qRgb(0x1F, 0x1F, 0x1F)},
                    {"shpConfigBackColor", qRgb(0, 0, 0)},
                    {"shpConfigDownGraphColor", qRgb(255, 0, 0)},
                    {"shpConfigUpGraphColor", qRgb(0, 255, 0)}};
    for (const auto& s : swatches) {
        // The swatch's top-left in dialog coordinates, which are image coordinates here.
        const QPoint origin = Swatch(s.name)->mapTo(dialog.get(), QPoint(0, 0));
        // (8, 8) is the centre and (1, 1) the first pixel inside the outline; both must show the
        // fill.
        EXPECT_EQ(image.pixel(origin + QPoint(8, 8)), s.fill) << s.name;
        EXPECT_EQ(image.pixel(origin + QPoint(1, 1)), s.fill) << s.name;
        // Corners and edge pixels of the 17-pixel square lie on the outline; for the black
        // background swatch fill and outline look alike, so only the other three tell them apart.
        for (QPoint edge : {QPoint(0, 0), QPoint(16, 16), QPoint(16, 0), QPoint(0, 8)})
            EXPECT_EQ(image.pixel(origin + edge), qRgb(0, 0, 0)) << s.name;
    }
    // Set KZ_SNAPSHOT_DIR to look at the form as a user would see it.
    const QString snapshots = qEnvironmentVariable("KZ_SNAPSHOT_DIR");
    // The picture is written only when the variable is set, so normal runs leave no files.
    if (!snapshots.isEmpty())
        image.save(snapshots + QStringLiteral("/config-dialog.png"));
}

// A full record shown and saved unchanged, then every editable control changed and saved, both
// times checked in the record and in the file.
TEST_F(DialogTest, ChangedRecordRoundTripsThroughOk) {
    const TMeterSettings custom = CustomRecord();
    // Settings() gives the record the dialog reads from and writes to; it is set before show(),
    // which fills the controls.
    Settings() = custom;
    dialog->show();
    EXPECT_FALSE(Box("cbxConfigAlwaysOnTop")->isChecked());
    EXPECT_TRUE(Box("cbxConfigStartWithMinimize")->isChecked());
    EXPECT_TRUE(Box("cbxConfigShowBitsPerSecond")->isChecked());
    EXPECT_EQ(List("cbxConfigTransparentValue")->currentText(), "50");
    EXPECT_EQ(List("cbxConfigDownGraphType")->currentText(), "Line");
    // A system colour such as clActiveCaption stays that value; the swatch does not hold a
    // resolved colour.
    EXPECT_EQ(Swatch("shpConfigUpGraphColor")->Color(), clActiveCaption);
    EXPECT_FALSE(Button("btnApply")->isEnabled());

    // Unchanged controls give back the record they were filled from.
    Click(Button("btnSave"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Encoded(Settings()).toHex(), Encoded(custom).toHex());
    EXPECT_EQ(FileBytes().toHex(), Encoded(custom).toHex());
    // One notification per successful save.
    EXPECT_EQ(notifications, 1);

    // Every control changed by the user reaches the record and the file.
    dialog->show();
    // The custom record has Transparent set, so the list is enabled now; the loop below unchecks
    // Transparent, which disables it, and row 2 ("30") must be chosen first.
    Choose(List("cbxConfigTransparentValue"), 2); // while the list is enabled
    for (const char* name :
         {"cbxConfigAlwaysOnTop", "cbxConfigShowWindowCaption", "cbxConfigLaunchAtStartup",
          "cbxConfigStartWithMinimize", "cbxConfigShowGridLines", "cbxConfigTransparent",
          "cbxConfigShowBitsPerSecond"})
        Click(Box(name));
    // Taken in order by the four presses below: grid, back, down graph, up graph.
    pickerAnswers = {0x010203, 0x040506, 0x070809, 0x0A0B0C};
    for (const char* name : {"shpConfigGridColor", "shpConfigBackColor", "shpConfigDownGraphColor",
                             "shpConfigUpGraphColor"})
        QTest::mousePress(Swatch(name), Qt::LeftButton);
    Choose(List("cbxConfigDownGraphType"), 0);
    Choose(List("cbxConfigUpGraphType"), 1);
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    Click(Button("btnSave"));

    TMeterSettings expected = custom;
    expected.AlwaysOnTop = 1;
    expected.ShowWindowCaption = 1;
    expected.LaunchAtStartup = 1;
    expected.StartMinimized = 0;
    expected.ShowGridLines = 1;
    expected.Transparent = 0;
    expected.ShowBitsPerSecond = 0;
    // Row 2 of "10".."100" is 30; it is stored even though Transparent is now off.
    expected.TransparencyPercent = 30;
    expected.GridColor = 0x010203;
    expected.BackColor = 0x040506;
    expected.DownGraphColor = 0x070809;
    expected.UpGraphColor = 0x0A0B0C;
    expected.DownGraphType = 0;
    expected.UpGraphType = 1;
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Encoded(Settings()).toHex(), Encoded(expected).toHex());
    EXPECT_EQ(FileBytes().toHex(), Encoded(expected).toHex());
    // The second successful OK makes the second notification.
    EXPECT_EQ(notifications, 2);
}

// Byte 6 of the record: any value but 0 shows the box checked, as the other
// boolean bytes; OK writes 1 or 0.
TEST_F(DialogTest, BitsPerSecondBoxFollowsAnyNonZeroByteAndStoresOneOrZero) {
    // For each stored byte: shown checked when not zero, then OK writes 1 or 0 into the record and
    // into byte 6 of the 44-byte file.
    for (const std::uint8_t stored : {0, 1, 2, 0xFF}) {
        Settings().ShowBitsPerSecond = stored;
        dialog->show();
        EXPECT_EQ(Box("cbxConfigShowBitsPerSecond")->isChecked(), stored != 0) << int{stored};
        Click(Button("btnSave"));
        EXPECT_EQ(Settings().ShowBitsPerSecond, stored != 0 ? 1 : 0) << int{stored};
        EXPECT_EQ(FileBytes().at(6), stored != 0 ? 1 : 0) << int{stored};
        EXPECT_EQ(FileBytes().size(), 44);
    }
    // After the loop the byte is 1 and the box checked; unchecking it counts as an edit, and Apply
    // writes 0.
    dialog->show();
    Click(Box("cbxConfigShowBitsPerSecond"));
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    Click(Button("btnApply"));
    EXPECT_EQ(FileBytes().at(6), 0);
}

// Apply saves and keeps the dialog open; Cancel afterwards drops only the later edit, and closing
// does the same.
TEST_F(DialogTest, ApplyThenCancelKeepsOnlyWhatWasApplied) {
    // Watches whether closing deletes the dialog; the check after close() needs it alive.
    QPointer<TfrmConfiguration> alive(dialog.get());
    dialog->show();
    Click(Box("cbxConfigAlwaysOnTop"));
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    Click(Button("btnApply"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(Button("btnApply")->isEnabled());
    // The default AlwaysOnTop is 1, so the click and Apply give 0 in the record and in byte 0 of
    // the file.
    EXPECT_EQ(Settings().AlwaysOnTop, 0);
    EXPECT_EQ(FileBytes().at(0), 0);
    EXPECT_EQ(notifications, 1);

    Click(Box("cbxConfigStartWithMinimize"));
    // The file as Apply left it; Cancel must not change it.
    const QByteArray applied = FileBytes();
    Click(Button("btnCancel"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Settings().AlwaysOnTop, 0);
    EXPECT_EQ(Settings().StartMinimized, 0);
    EXPECT_EQ(FileBytes(), applied);
    // Cancel saves nothing, so no notification is sent.
    EXPECT_EQ(notifications, 1);

    // The next showing refills the controls from the record.
    dialog->show();
    EXPECT_FALSE(Box("cbxConfigStartWithMinimize")->isChecked());
    EXPECT_FALSE(Box("cbxConfigAlwaysOnTop")->isChecked());
    EXPECT_FALSE(Button("btnApply")->isEnabled());

    // Escape is bound to nothing; the close box hides like Cancel.
    Click(Box("cbxConfigShowGridLines"));
    // Escape does not close the dialog.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // The close box hides without saving: ShowGridLines keeps its stored 1 and no notification is
    // sent.
    dialog->close();
    ASSERT_TRUE(alive);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Settings().ShowGridLines, 1);
    EXPECT_EQ(notifications, 1);
}

// Transparent's box alone decides whether the percentage list can be used, and unchecking it keeps
// the list's selection.
TEST_F(DialogTest, PercentageListIsEnabledExactlyWhenTransparentIsChecked) {
    QComboBox* percent = List("cbxConfigTransparentValue");
    dialog->show();
    Click(Box("cbxConfigTransparent"));
    EXPECT_FALSE(percent->isEnabled());
    EXPECT_EQ(percent->currentText(), "80");
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    Click(Box("cbxConfigTransparent"));
    EXPECT_TRUE(percent->isEnabled());

    // Showings that change the box set the list to match, and are no edit.
    for (const std::uint8_t transparent : {0, 1, 0}) {
        dialog->hide();
        Settings().Transparent = transparent;
        dialog->show();
        EXPECT_EQ(percent->isEnabled(), transparent != 0);
        EXPECT_FALSE(Button("btnApply")->isEnabled());
    }
    Choose(percent, 3); // a disabled list takes no choice
    EXPECT_EQ(percent->currentText(), "80");
}

// One stored percentage and the list entry expected for it.
struct PercentCase {
    std::uint32_t stored;
    const char* shown;
};

// Lets gtest print a case as "stored shows shown" in failure output.
void PrintTo(const PercentCase& c, std::ostream* os) {
    *os << c.stored << " shows " << c.shown;
}

// The dialog fixture with a PercentCase parameter.
class StoredPercent : public DialogTest, public ::testing::WithParamInterface<PercentCase> {};

TEST_P(StoredPercent, SelectsTheNearestEntryAndOkStoresIt) {
    Settings().TransparencyPercent = GetParam().stored;
    dialog->show();
    EXPECT_EQ(List("cbxConfigTransparentValue")->currentText(), GetParam().shown);
    Click(Button("btnSave"));
    // An empty reported list means the save raised no error.
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(dialog->isVisible());
    // OK stores the number of the shown entry, so 14 is saved as 10 and 0xFFFFFFFF as 100.
    EXPECT_EQ(Settings().TransparencyPercent, QByteArray(GetParam().shown).toUInt());
}

// Stored values go to the nearest entry: 9 and 14 to 10, 15 to 20, 96 and anything above 100 to
// 100, and 0 to 10.
INSTANTIATE_TEST_SUITE_P(Percentages, StoredPercent,
                         ::testing::Values(PercentCase{0, "10"}, PercentCase{9, "10"},
                                           PercentCase{14, "10"}, PercentCase{15, "20"},
                                           PercentCase{70, "70"}, PercentCase{96, "100"},
                                           PercentCase{100, "100"}, PercentCase{101, "100"},
                                           PercentCase{0xFFFFFFFF, "100"}));

// Each swatch opens the picker on its own current colour, and every opening, even a cancelled one,
// enables Apply.
TEST_F(DialogTest, PickerStartsWithTheSwatchColourAndAlwaysEnablesApply) {
    Settings().GridColor = 0x1F1F1F;
    Settings().BackColor = 0x010203;
    Settings().DownGraphColor = clRed;
    dialog->show();
    // The first press accepts 0x123456; the second picker is cancelled.
    pickerAnswers = {0x123456, std::nullopt};
    QTest::mousePress(Swatch("shpConfigGridColor"), Qt::LeftButton);
    EXPECT_EQ(Swatch("shpConfigGridColor")->Color(), 0x123456u);
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    Click(Button("btnApply"));
    EXPECT_EQ(Settings().GridColor, 0x123456u);

    // Any button opens it; a cancelled picker changes no swatch but still
    // counts as an edit.
    QTest::mousePress(Swatch("shpConfigBackColor"), Qt::RightButton);
    EXPECT_EQ(Swatch("shpConfigBackColor")->Color(), 0x010203u);
    EXPECT_TRUE(Button("btnApply")->isEnabled());

    // Each swatch opens the picker on its own colour, not on the last one
    // chosen.
    QTest::mousePress(Swatch("shpConfigDownGraphColor"), Qt::MiddleButton);
    QTest::mousePress(Swatch("shpConfigGridColor"), Qt::LeftButton);
    // The starts recorded: grid's stored colour, back's, clRed, then grid again at the 0x123456 it
    // was given.
    EXPECT_EQ(pickerStarts, (std::vector<TColor>{0x1F1F1F, 0x010203, clRed, 0x123456}));
}

// A save that cannot create the file reports the reason, keeps the dialog open with Apply enabled,
// and sends no notification.
TEST_F(DialogTest, FailedSaveIsReportedAndLeavesTheDialogOpenWithApplyEnabled) {
    // A regular file where the config folder must be: no settings file can
    // be created there, even by root.
    const QString configFolder = folder.Root() + QStringLiteral("/config");
    // The folder is removed and a file written at its path, so creating the settings file beneath
    // it fails.
    ASSERT_TRUE(QDir(configFolder).removeRecursively());
    TempProgramFolder::WriteAll(configFolder, "not a folder");

    dialog->show();
    Click(Box("cbxConfigAlwaysOnTop"));
    Click(Button("btnSave"));
    ASSERT_EQ(reported.size(), 1u);
    // rfind at position 0 tests that the message starts with the prefix.
    EXPECT_EQ(reported[0].rfind("Cannot create file \"", 0), 0u) << reported[0];
    EXPECT_NE(reported[0].find("config.kmr"), std::string::npos) << reported[0];
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(Settings().AlwaysOnTop, 0); // written in memory before the save

    // Apply fails in the same way and makes a second report.
    Click(Button("btnApply"));
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    EXPECT_EQ(notifications, 0);

    // Once the folder can be made again, Apply succeeds.
    ASSERT_TRUE(QFile::remove(configFolder));
    ASSERT_TRUE(QDir().mkdir(configFolder));
    Click(Button("btnApply"));
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_FALSE(Button("btnApply")->isEnabled());
    EXPECT_EQ(notifications, 1);
    // The saved record is 44 bytes.
    EXPECT_EQ(FileBytes().size(), 44);
}

// A type byte with no matching entry leaves the list with no selection, and OK writes 255 for it.
TEST_F(DialogTest, UnknownGraphTypeShowsNoSelectionAndIsStoredAs255) {
    Settings().DownGraphType = 7;
    Settings().UpGraphType = 1;
    dialog->show();
    EXPECT_EQ(List("cbxConfigDownGraphType")->currentIndex(), -1);
    EXPECT_EQ(List("cbxConfigUpGraphType")->currentText(), "Line");
    Click(Button("btnSave"));
    EXPECT_EQ(Settings().DownGraphType, 255);
    EXPECT_EQ(Settings().UpGraphType, 1);
}

// The graph-type lists show the style the two bytes of each trace hold (the
// type byte, and the area byte after it), and OK writes the style chosen
// into both: Bar 0 0, Line 1 0, Area 1 1, in the file as in the record.
TEST_F(DialogTest, GraphTypeListsShowAndStoreBarLineAndArea) {
    // Any area byte other than 0 shows Area; with area 0, type 0 shows Bar, type 1 Line, and any
    // other type no selection.
    const struct {
        std::uint8_t type, area;
        int row; // shown
    } shown[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 2}, {9, 0xFF, 2}, {9, 0, -1}};
    for (const auto& c : shown) {
        Settings().DownGraphType = c.type;
        Settings().DownGraphArea = c.area;
        Settings().UpGraphType = c.type;
        Settings().UpGraphArea = c.area;
        dialog->show();
        EXPECT_EQ(List("cbxConfigDownGraphType")->currentIndex(), c.row)
            << int{c.type} << " " << int{c.area};
        EXPECT_EQ(List("cbxConfigUpGraphType")->currentIndex(), c.row)
            << int{c.type} << " " << int{c.area};
        // Cancel hides the dialog so the next row's showing refills the lists.
        Click(Button("btnCancel"));
    }
    const struct {
        int down, up;
        const char *bytes28to29, *bytes36to37;
    } chosen[] = {{2, 0, "0101", "0000"}, {1, 2, "0100", "0101"}, {0, 1, "0000", "0100"}};
    for (const auto& c : chosen) {
        dialog->show();
        Choose(List("cbxConfigDownGraphType"), c.down);
        Choose(List("cbxConfigUpGraphType"), c.up);
        Click(Button("btnSave"));
        const QByteArray file = FileBytes();
        ASSERT_EQ(file.size(), 44);
        EXPECT_EQ(file.mid(28, 2).toHex().toStdString(), c.bytes28to29) << c.down;
        EXPECT_EQ(file.mid(36, 2).toHex().toStdString(), c.bytes36to37) << c.up;
        // The record in memory encodes to the same bytes as the file.
        EXPECT_EQ(Encoded(Settings()), file);
        dialog->show(); // shown again: the lists come back as chosen
        EXPECT_EQ(List("cbxConfigDownGraphType")->currentText(),
                  QStringList({"Bar", "Line", "Area"}).at(c.down));
        EXPECT_EQ(List("cbxConfigUpGraphType")->currentText(),
                  QStringList({"Bar", "Line", "Area"}).at(c.up));
        Click(Button("btnCancel"));
    }
}
