// The settings dialog's Data Limit page: limits added, edited and removed
// through its named controls and written to the limits file by OK, nothing
// written by Cancel or when nothing changed, a hand-written unit kept, bad
// values refused with the reason, and a file that cannot be read whole left
// untouched.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>

#include "DialogFixture.h"
#include "LimitsFile.h"
#include "LimitsTab.h"

using namespace kz;

namespace {

class LimitsPageTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        path = LimitsFile::PathBeside(configurator->Location.SettingsFile());
        QObject::connect(dialog.get(), &TfrmConfiguration::LimitsSaved,
                         [this](const QList<TDataLimit>& limits) { saved << limits; });
    }

    // The dialog shown on the Data Limit page, as the menu shows it.
    void Open() {
        dialog->show();
        auto* tabs = Find<QTabWidget>("pctConfiguration");
        tabs->setCurrentWidget(dialog->LimitsPage());
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    QListWidget* Limits() { return Find<QListWidget>("lstLimits"); }
    QLabel* Problem() { return Find<QLabel>("lblLimitProblem"); }
    // Replaces an edit's text by typing, as a user does.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void ChooseText(QComboBox* list, const QString& text) {
        const int row = list->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        Choose(list, row);
        ASSERT_EQ(list->currentText(), text);
    }
    LimitsFile::TReadResult ReadBack() const { return LimitsFile::Read(path); }

    QString path;
    QList<QList<TDataLimit>> saved;
};

const QByteArray HandWritten = "; my plan\n"
                               "[Mobile]\n"
                               "Interface=wwan0 ; the modem\n"
                               "Limit=700 MiB\n"
                               "Direction=up\n"
                               "Period=week\n"
                               "Start=Tuesday\n"
                               "Warn=50,90,100\n"
                               "Used=2 TB 2026-12-03\n"
                               "\n"
                               "[Home]\n"
                               "Interface=all\n"
                               "Limit=1.5 TB\n"
                               "Direction=both\n"
                               "Period=month\n"
                               "Start=31\n"
                               "Warn=80,100\n";

} // namespace

// A new limit typed in and saved by OK: every field lands in the file.
TEST_F(LimitsPageTest, AddedLimitIsWrittenByOk) {
    AddInterface(2, "eth0");
    AddInterface(5, "wwan0");
    Open();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(Button("btnApply")->isEnabled());
    Click(Button("btnLimitAdd"));
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    ASSERT_EQ(Limits()->count(), 1);
    Type(Edit("edtLimitName"), QStringLiteral("Mobile"));
    // All Interfaces first, then the dialog's interfaces by kernel name.
    QComboBox* interfaces = List("cbxLimitInterface");
    ASSERT_EQ(interfaces->count(), 3);
    EXPECT_EQ(interfaces->itemText(0), QStringLiteral("All Interfaces"));
    EXPECT_EQ(interfaces->itemData(0).toString(), QStringLiteral("all"));
    ChooseText(interfaces, QStringLiteral("wwan0"));
    Type(Edit("edtLimitAmount"), QStringLiteral("2.5"));
    // MB and GB of 1000 bytes are offered.
    QComboBox* units = List("cbxLimitUnit");
    EXPECT_EQ(units->count(), 2);
    ChooseText(units, QStringLiteral("MB"));
    ChooseText(List("cbxLimitDirection"), QStringLiteral("Upload"));
    ChooseText(List("cbxLimitPeriod"), QStringLiteral("Weekly"));
    EXPECT_FALSE(Find<QSpinBox>("spnLimitStartDay")->isVisible());
    ASSERT_TRUE(List("cbxLimitStartWeekday")->isVisible());
    ChooseText(List("cbxLimitStartWeekday"), QStringLiteral("Wednesday"));
    Type(Edit("edtLimitWarn"), QStringLiteral("90, 50"));
    Type(Edit("edtLimitUsed"), QStringLiteral("1.25"));
    ChooseText(List("cbxLimitUsedUnit"), QStringLiteral("GB"));
    Click(Button("btnSave"));

    EXPECT_FALSE(dialog->isVisible());
    const LimitsFile::TReadResult file = ReadBack();
    ASSERT_EQ(file.outcome, LimitsFile::TReadResult::Read) << file.Reason.toStdString();
    ASSERT_EQ(file.Limits.size(), 1);
    const TDataLimit& limit = file.Limits.first();
    EXPECT_EQ(limit.Name, QStringLiteral("Mobile"));
    EXPECT_EQ(limit.Interface, QStringLiteral("wwan0"));
    EXPECT_EQ(limit.LimitBytes, 2'500'000u);
    EXPECT_EQ(limit.Unit, QStringLiteral("MB"));
    EXPECT_EQ(limit.Direction, TLimitDirection::Up);
    EXPECT_EQ(limit.Period, TLimitPeriod::Week);
    EXPECT_EQ(limit.Start, 3);
    EXPECT_EQ(limit.WarnPercent, (QList<int>{50, 90}));
    EXPECT_EQ(limit.UsedBytes, 1'250'000'000u);
    EXPECT_EQ(limit.UsedDate, QDate::currentDate());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first(), file.Limits);

    // Shown again: the page holds what the file holds; OK writes nothing.
    const QByteArray bytes = TempProgramFolder::ReadAll(path);
    Open();
    EXPECT_EQ(Edit("edtLimitAmount")->text(), QStringLiteral("2.5"));
    EXPECT_EQ(List("cbxLimitStartWeekday")->currentText(), QStringLiteral("Wednesday"));
    Click(Button("btnSave"));
    EXPECT_EQ(TempProgramFolder::ReadAll(path), bytes);
    EXPECT_EQ(saved.size(), 1);
}

// Ctrl+Tab goes between the two pages that have a tab, never to a hidden
// one.
TEST_F(LimitsPageTest, CtrlTabReachesTheDataLimitPage) {
    dialog->show();
    auto* tabs = Find<QTabWidget>("pctConfiguration");
    ASSERT_EQ(tabs->currentIndex(), 0);
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentWidget(), dialog->LimitsPage());
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    QTest::keyClick(tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentWidget(), dialog->LimitsPage());
}

// A hand-written file: shown in its own units; OK without a change leaves
// its bytes (comments too); an edit keeps the other limit's unit and the
// usage's date.
TEST_F(LimitsPageTest, HandWrittenUnitsAndDatesAreKept) {
    TempProgramFolder::WriteAll(path, HandWritten);
    Open();
    ASSERT_EQ(Limits()->count(), 2);
    EXPECT_FALSE(Problem()->isVisible()) << Problem()->text().toStdString();
    EXPECT_EQ(Edit("edtLimitAmount")->text(), QStringLiteral("700"));
    EXPECT_EQ(List("cbxLimitUnit")->currentText(), QStringLiteral("MiB"));
    // An interface the meter has not seen is listed for the limit.
    EXPECT_EQ(List("cbxLimitInterface")->currentData().toString(), QStringLiteral("wwan0"));
    EXPECT_EQ(List("cbxLimitStartWeekday")->currentText(), QStringLiteral("Tuesday"));
    EXPECT_EQ(Edit("edtLimitWarn")->text(), QStringLiteral("50, 90, 100"));
    EXPECT_EQ(Edit("edtLimitUsed")->text(), QStringLiteral("2"));
    EXPECT_EQ(List("cbxLimitUsedUnit")->currentText(), QStringLiteral("TB"));
    Click(Button("btnSave"));
    EXPECT_EQ(TempProgramFolder::ReadAll(path), HandWritten);
    EXPECT_TRUE(saved.isEmpty());

    // The second limit's start day edited: the first keeps MiB and its date.
    Open();
    Limits()->setCurrentRow(1);
    EXPECT_EQ(Edit("edtLimitAmount")->text(), QStringLiteral("1.5"));
    EXPECT_EQ(List("cbxLimitUnit")->currentText(), QStringLiteral("TB"));
    auto* day = Find<QSpinBox>("spnLimitStartDay");
    EXPECT_EQ(day->value(), 31);
    day->setFocus();
    QTest::keyClick(day, Qt::Key_Down);
    Click(Button("btnSave"));
    const LimitsFile::TReadResult file = ReadBack();
    ASSERT_EQ(file.Limits.size(), 2);
    EXPECT_EQ(file.Limits[0].Unit, QStringLiteral("MiB"));
    EXPECT_EQ(file.Limits[0].LimitBytes, 700u << 20);
    EXPECT_EQ(file.Limits[0].UsedUnit, QStringLiteral("TB"));
    EXPECT_EQ(file.Limits[0].UsedDate, QDate(2026, 12, 3));
    EXPECT_EQ(file.Limits[1].Start, 30);
    EXPECT_EQ(file.Limits[1].LimitBytes, 1'500'000'000'000u);
    EXPECT_EQ(file.Limits[1].Unit, QStringLiteral("TB"));

    // A new figure of usage counts from the day it is entered; none at all
    // leaves no usage in the file.
    Open();
    Type(Edit("edtLimitUsed"), QStringLiteral("3"));
    Click(Button("btnApply"));
    LimitsFile::TReadResult again = ReadBack();
    ASSERT_EQ(again.Limits.size(), 2);
    EXPECT_EQ(again.Limits[0].UsedBytes, 3'000'000'000'000u);
    EXPECT_EQ(again.Limits[0].UsedDate, QDate::currentDate());
    Type(Edit("edtLimitUsed"), QString());
    Click(Button("btnSave"));
    again = ReadBack();
    ASSERT_EQ(again.Limits.size(), 2);
    EXPECT_EQ(again.Limits[0].UsedBytes, 0u);
    EXPECT_FALSE(again.Limits[0].UsedDate.isValid());
    EXPECT_FALSE(TempProgramFolder::ReadAll(path).contains("Used="));
}

// Cancel after edits, an addition and a removal: the file is untouched and
// the page shows the file again next time.
TEST_F(LimitsPageTest, CancelChangesNothing) {
    TempProgramFolder::WriteAll(path, HandWritten);
    Open();
    Type(Edit("edtLimitName"), QStringLiteral("Renamed"));
    Type(Edit("edtLimitAmount"), QStringLiteral("9"));
    Click(Button("btnLimitAdd"));
    Click(Button("btnLimitRemove"));
    Limits()->setCurrentRow(1);
    Click(Button("btnLimitRemove"));
    Click(Button("btnCancel"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(TempProgramFolder::ReadAll(path), HandWritten);
    EXPECT_TRUE(saved.isEmpty());
    Open();
    ASSERT_EQ(Limits()->count(), 2);
    EXPECT_EQ(Limits()->item(0)->text(), QStringLiteral("Mobile"));
    EXPECT_EQ(Edit("edtLimitName")->text(), QStringLiteral("Mobile"));
    EXPECT_EQ(Edit("edtLimitAmount")->text(), QStringLiteral("700"));
}

// Removing the first of two limits and applying: the file holds the other.
TEST_F(LimitsPageTest, RemovedLimitLeavesTheFileByApply) {
    TempProgramFolder::WriteAll(path, HandWritten);
    Open();
    Click(Button("btnLimitRemove"));
    ASSERT_EQ(Limits()->count(), 1);
    EXPECT_EQ(Edit("edtLimitName")->text(), QStringLiteral("Home"));
    Click(Button("btnApply"));
    EXPECT_TRUE(dialog->isVisible());
    const LimitsFile::TReadResult file = ReadBack();
    ASSERT_EQ(file.Limits.size(), 1);
    EXPECT_EQ(file.Limits[0].Name, QStringLiteral("Home"));
    EXPECT_EQ(file.Limits[0].Start, 31);
    // Removing the last one writes a file without limits.
    Click(Button("btnLimitRemove"));
    EXPECT_FALSE(Find<QWidget>("pnlLimitEditor")->isEnabled());
    Click(Button("btnSave"));
    EXPECT_EQ(ReadBack().outcome, LimitsFile::TReadResult::Read);
    EXPECT_TRUE(ReadBack().Limits.isEmpty());
    EXPECT_EQ(saved.size(), 2);
}

// A value that cannot be taken keeps the dialog open on the page with the
// reason, writes nothing, and holds the selection on that limit.
TEST_F(LimitsPageTest, BadValuesAreRefusedWithTheReason) {
    const struct {
        const char* edit;
        const char* text;
        const char* reason;
    } cases[] = {
        {"edtLimitAmount", "abc", "is not an amount"},
        {"edtLimitAmount", "0", "is not an amount above zero"},
        {"edtLimitAmount", "-5", "is not an amount"},
        {"edtLimitName", "", "needs a name"},
        {"edtLimitName", "a[b", "needs a name"},
        {"edtLimitName", "Home", "Two limits are named \"Home\""},
        {"edtLimitWarn", "80, x", "are not percentages"},
        {"edtLimitWarn", "0", "are not percentages"},
        {"edtLimitWarn", "1001", "are not percentages"},
        {"edtLimitUsed", "lots", "is not an amount"},
    };
    TempProgramFolder::WriteAll(path, HandWritten);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " = " + c.text);
        Open();
        Type(Edit(c.edit), QString::fromUtf8(c.text));
        Limits()->setCurrentRow(1);
        EXPECT_EQ(Limits()->currentRow(), 0) << "left a limit whose values cannot be taken";
        EXPECT_TRUE(Problem()->text().contains(QLatin1String(c.reason)))
            << Problem()->text().toStdString();
        Click(Button("btnSave"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Find<QTabWidget>("pctConfiguration")->currentWidget(), dialog->LimitsPage());
        EXPECT_TRUE(Problem()->isVisible());
        EXPECT_EQ(TempProgramFolder::ReadAll(path), HandWritten);
        Click(Button("btnCancel"));
    }
    EXPECT_TRUE(saved.isEmpty());
}

// A file that cannot be read whole is shown read-only with the reason, and
// neither OK nor Apply writes it; the settings record is saved as ever.
TEST_F(LimitsPageTest, FileNotReadWholeStaysUntouched) {
    const struct {
        const char* what;
        QByteArray text;
        int shown;
        const char* said;
    } cases[] = {
        {"damaged", "[Mobile]\nLimit=50 GB\nthis is no key\n", 0, "cannot be used"},
        {"one bad group", HandWritten + "[Bad]\nLimit=50 GX\n", 2, "[Bad]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder::WriteAll(path, c.text);
        Open();
        EXPECT_TRUE(Problem()->isVisible());
        EXPECT_TRUE(Problem()->text().contains(QLatin1String(c.said)))
            << Problem()->text().toStdString();
        EXPECT_EQ(Limits()->count(), c.shown);
        EXPECT_FALSE(Button("btnLimitAdd")->isEnabled());
        EXPECT_FALSE(Button("btnLimitRemove")->isEnabled());
        EXPECT_FALSE(Find<QWidget>("pnlLimitEditor")->isEnabled());
        Click(Box("cbxConfigShowGridLines"));
        Click(Button("btnApply"));
        Click(Button("btnSave"));
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(TempProgramFolder::ReadAll(path), c.text);
        EXPECT_TRUE(saved.isEmpty());
    }
    EXPECT_EQ(notifications, 2 * 2);
}
