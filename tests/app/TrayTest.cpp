// The tray icon's tooltip and level bars, the "Interface" submenu, and the
// meter in bits per second: the pure pieces, then through the main window.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>
#include <cstring>
#include <gtest/gtest.h>

#include "ApplicationErrors.h"
#include "EngineKorvaneConfigurator.h"
#include "EngineKorvaneNetMonitor.h"
#include "FormConfiguration.h"
#include "FormMain.h"
#include "HistorySource.h"
#include "HistoryWindow.h"
#include "InterfaceMenu.h"
#include "LimitBar.h"
#include "LimitStatus.h"
#include "LimitWatch.h"
#include "LimitsFile.h"
#include "MeterActions.h"
#include "MeterFixture.h"
#include "MeterPictures.h"
#include "MeterPrograms.h"
#include "MeterScale.h"
#include "MeterTrayIcon.h"
#include "NetFunctions.h"
#include "TempProgramFolder.h"
#include "TrayToolTip.h"
#include "VrScope.h"

using namespace kz;

namespace {

class EnglishLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(saved); }
    QLocale saved;
};

using MeterScaleBits = EnglishLocale;

TEST_F(MeterScaleBits, RangeIsTheSmallestOneTwoFiveStepOfBitsAtLeastTheLargestSample) {
    // Largest sample (bytes per second), range (bytes), full-scale text.
    const struct {
        std::optional<std::int64_t> largest;
        std::int32_t range;
        const char* text;
    } cases[] = {
        {std::nullopt, 125, "1 kbit/s"},
        {0, 125, "1 kbit/s"},
        {125, 125, "1 kbit/s"}, // 1000 bit/s
        {126, 250, "2 kbit/s"},
        {251, 625, "5 kbit/s"},
        {626, 1250, "10 kbit/s"},
        {62500, 62500, "500 kbit/s"},
        {62501, 125000, "1 Mbit/s"},
        {125001, 250000, "2 Mbit/s"},
        {3000000, 6250000, "50 Mbit/s"}, // 24 Mbit/s
        {12500001, 25000000, "200 Mbit/s"},
        {125000000, 125000000, "1 Gbit/s"},
        {125000001, 250000000, "2 Gbit/s"},
        {625000000, 625000000, "5 Gbit/s"},
        {625000001, 999999999, "8.00 Gbit/s"}, // the scope's largest value
        {999999999, 999999999, "8.00 Gbit/s"},
    };
    for (const auto& c : cases) {
        const std::int32_t range = ScopeRangeFor(c.largest, TRateUnit::Bits);
        EXPECT_EQ(range, c.range) << c.largest.value_or(-1);
        EXPECT_EQ(ScaleText(range, TRateUnit::Bits), QString::fromLatin1(c.text)) << range;
        // From 1 kbit/s up the largest sample fills 40 to 100 % of the height.
        if (c.largest && *c.largest >= 125 && range < 999999999) {
            EXPECT_LE(*c.largest, range);
            EXPECT_GE(*c.largest * 10, std::int64_t{range} * 4) << *c.largest;
        }
    }
    // The bytes ladder is left as it was.
    EXPECT_EQ(ScopeRangeFor(3000000), 5242880);
    EXPECT_EQ(ScaleText(5242880), QStringLiteral("5 MB/s"));
}

TEST(TrayLevel, EighthsOfTheRangeRoundedUp) {
    const struct {
        std::uint64_t rate;
        std::int32_t range;
        int level;
    } cases[] = {
        {0, 51200, 0},
        {1, 51200, 1},
        {6400, 51200, 1},
        {6401, 51200, 2},
        {25600, 51200, 4},
        {25601, 51200, 5},
        {44800, 51200, 7},
        {44801, 51200, 8},
        {51200, 51200, 8},
        {51201, 51200, 8},
        {UINT64_MAX, 1024, 8},
        {0, 1024, 0},
        {128, 1024, 1},
        {129, 1024, 2},
        {999999999, 999999999, 8},
        {124999999, 999999999, 1},
        {125000000, 999999999, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayLevel(c.rate, c.range), c.level) << c.rate << " of " << c.range;
}

using TrayToolTip = EnglishLocale;

TEST_F(TrayToolTip, RatesThenTodaysTotalsThenTheHint) {
    const struct {
        std::uint64_t down, up;
        TRateUnit unit;
        std::optional<TTodayTotals> today;
        const char* text;
        QStringList notes = {};
    } cases[] = {
        {1290240, 46080, TRateUnit::Bytes, std::nullopt,
         "Download: 1.23 MB/s\nUpload: 45.00 KB/s\nRight Click to Show Menu"},
        {1290240, 46080, TRateUnit::Bits, std::nullopt,
         "Download: 10.32 Mbit/s\nUpload: 368.64 kbit/s\nRight Click to Show Menu"},
        {0, 0, TRateUnit::Bytes, TTodayTotals{"all", 1288490189, 314572800},
         "Download: 0.00 B/s\nUpload: 0.00 B/s\nToday: 1.20 GB down, 300.00 MB up\n"
         "Right Click to Show Menu"},
        // Totals are amounts, in bytes in either unit.
        {125, 1, TRateUnit::Bits, TTodayTotals{"eth0", 0, 1024},
         "Download: 1.00 kbit/s\nUpload: 8.00 bit/s\nToday on eth0: 0.00 B down, 1.00 KB up\n"
         "Right Click to Show Menu"},
        // The program that carried most of the last tick, after the totals.
        {0,
         0,
         TRateUnit::Bytes,
         TTodayTotals{"all", 0, 0},
         "Download: 0.00 B/s\nUpload: 0.00 B/s\nToday: 0.00 B down, 0.00 B up\n"
         "Mostly: Firefox ESR\nRight Click to Show Menu",
         {MostlyNote(QStringLiteral("Firefox ESR"))}},
    };
    for (const auto& c : cases) {
        const QString text =
            TrayToolTipText(FormatRate(c.down, c.unit), FormatRate(c.up, c.unit), c.today, c.notes);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(text.split('\n').last(), TrayMenuHint());
    }
}

// "Mostly:" names a program only when it carried more than half of the
// tick's bytes, down and up together; the remainder is never named.
TEST(TrayToolTipMostly, MoreThanHalfOfTheTick) {
    const auto row = [](const char* name, std::uint64_t down, std::uint64_t up,
                        TProgramKind kind = TProgramKind::Process) {
        TProgramUse use;
        use.Name = name;
        use.Kind = kind;
        use.DownBytes = down;
        use.UpBytes = up;
        return use;
    };
    const auto rest = [&](std::uint64_t down, std::uint64_t up) {
        return row("Unattributed", down, up, TProgramKind::Unattributed);
    };
    const struct {
        std::vector<TProgramUse> rows;
        const char* mostly; // "" for none
    } cases[] = {
        {{row("curl", 51, 0), rest(49, 0)}, "curl"},
        {{row("curl", 50, 0), rest(50, 0)}, ""},
        {{row("curl", 10, 41), rest(49, 0)}, "curl"},
        {{row("a", 30, 0), row("b", 31, 0), rest(0, 0)}, "b"},
        {{row("Other users", 90, 0, TProgramKind::OtherUsers), rest(10, 0)}, "Other users"},
        {{rest(100, 100)}, ""},
        {{rest(0, 0)}, ""},
    };
    for (const auto& c : cases) {
        TProgramTick tick;
        tick.Rows = c.rows;
        EXPECT_EQ(MostlyProgram(tick).value_or(QString()).toStdString(), c.mostly)
            << c.rows.front().Name;
    }
}

// The level bars drawn: the lit rows of a bar's middle column in its colour,
// the rest dimmed, at the size trayer asks for.
TEST(TrayLevelImage, LitRowsFollowTheLevel) {
    const QColor down(255, 0, 0), up(0, 255, 0);
    // 18 rows between the margins, each step 2 or 3 of them.
    const int litRows[] = {0, 2, 4, 6, 9, 11, 13, 15, 18};
    for (int level = 0; level <= 8; ++level) {
        const QImage image = TrayLevelImage(22, level, 8 - level, down, up);
        ASSERT_EQ(image.size(), QSize(22, 22));
        int downRows = 0, upRows = 0, dimRows = 0;
        for (int y = 0; y < 22; ++y) {
            downRows += image.pixel(6, y) == down.rgb() ? 1 : 0;
            upRows += image.pixel(16, y) == up.rgb() ? 1 : 0;
            const QRgb pixel = image.pixel(6, y); // dimmed: darker red, not black
            dimRows += qRed(pixel) > 0 && qRed(pixel) < 128 && qGreen(pixel) == 0 ? 1 : 0;
        }
        EXPECT_EQ(downRows, litRows[level]) << "level " << level;
        EXPECT_EQ(upRows, litRows[8 - level]) << "level " << 8 - level;
        EXPECT_EQ(dimRows, 18 - litRows[level]) << "level " << level;
        // Lit from the bottom: the lowest row of the bar is lit at any level.
        EXPECT_EQ(image.pixel(6, 19) == down.rgb(), level > 0) << level;
    }
}

// A passed data limit frames the two bars in red at every size a tray asks
// for: the frame's four sides lie on the black just outside the bars, the
// silver edge and the bars stay as they were, and without the flag no
// pixel is the frame's red.
TEST(TrayLevelImage, PassedLimitFramesTheBarsInRed) {
    const QColor down(0, 0, 255), up(0, 255, 0); // neither is the frame's red
    const QRgb red = LimitFrameColor().rgb();
    for (int size : {16, 22, 32, 48}) {
        const QImage plain = TrayLevelImage(size, 8, 3, down, up);
        const QImage framed = TrayLevelImage(size, 8, 3, down, up, true);
        // The bars' box: the lit or dimmed pixels of the plain picture.
        QRect bars;
        int redInPlain = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb p = plain.pixel(x, y);
                redInPlain += p == red ? 1 : 0;
                if (qRed(p) == 0 && (qBlue(p) > 0 || qGreen(p) > 0))
                    bars |= QRect(x, y, 1, 1);
            }
        EXPECT_EQ(redInPlain, 0) << size;
        ASSERT_FALSE(bars.isEmpty()) << size;
        const QRect frame = bars.adjusted(-1, -1, 1, 1);
        int framePixels = 0, redPixels = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool onFrame =
                    frame.contains(x, y) && !frame.adjusted(1, 1, -1, -1).contains(x, y);
                framePixels += onFrame ? 1 : 0;
                if (framed.pixel(x, y) == red) {
                    ++redPixels;
                    EXPECT_TRUE(onFrame) << size << ": red at " << x << "," << y;
                } else {
                    EXPECT_FALSE(onFrame) << size << ": no red at " << x << "," << y;
                    EXPECT_EQ(framed.pixel(x, y), plain.pixel(x, y))
                        << size << " at " << x << "," << y;
                }
            }
        EXPECT_EQ(redPixels, framePixels) << size;
        // The silver edge is untouched: the frame lies inside it.
        EXPECT_GT(frame.left(), 0) << size;
        EXPECT_LT(frame.right(), size - 1) << size;
    }
}

// Today's totals for a given interface name.
class FakeHistory : public THistorySource {
public:
    std::map<QString, THistoryTotal> today;
    mutable QStringList asked;
    QStringList Interfaces() const override { return {}; }
    QVector<THistoryTotal> DailyTotals(const QString& interface, int days) const override {
        asked << QStringLiteral("%1/%2").arg(interface).arg(days);
        const auto found = today.find(interface);
        return found == today.end() ? QVector<THistoryTotal>() : QVector{found->second};
    }
    QVector<THistoryTotal> MonthlyTotals(const QString&, int) const override { return {}; }
};

class TrayWindow : public MeterFixture {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        MeterFixture::SetUp();
        Configurator->Settings.LaunchAtStartup = 0;
        previousHandler = SetApplicationExceptionHandler(
            [this](const std::string& message) { reported.push_back(message); });
        w = std::make_unique<TfrmMain>();
        w->RequestTermination = [] {};
        // Counts the announcements, still handing them to the window.
        const auto apply = Configurator->OnSettingsChange;
        Configurator->OnSettingsChange = [this, apply](TKorvaneConfigurator* c) {
            ++notifications;
            apply(c);
        };
    }
    void TearDown() override {
        w.reset();
        MeterFixture::TearDown();
        SetApplicationExceptionHandler(previousHandler);
        QLocale::setDefault(savedLocale);
    }
    void Tick(std::uint64_t down, std::uint64_t up) { MeterFixture::Tick(*w, down, up); }
    QString ToolTip() { return w->TrayIcon()->Icon().toolTip(); }
    void Apply() { Configurator->NotifySettingsChanged(); }
    QList<QAction*> OpenInterfaceMenu() {
        emit w->InterfaceMenu()->aboutToShow();
        return w->InterfaceMenu()->actions();
    }
    QByteArray FileBytes() const { return TempProgramFolder::ReadAll(folder.ConfigFile()); }

    QLocale savedLocale;
    ExceptionHandler previousHandler;
    std::vector<std::string> reported;
    int notifications = 0;
    std::unique_ptr<TfrmMain> w;
};

TEST_F(TrayWindow, ToolTipTellsTheLabelsAndTodaysTotalsEveryTick) {
    EXPECT_EQ(ToolTip(), QStringLiteral("Right Click to Show Menu")); // before the first tick
    Tick(1290240, 46080);
    EXPECT_EQ(ToolTip(), QStringLiteral("Download: 1.23 MB/s\nUpload: 45.00 KB/s\n"
                                        "Right Click to Show Menu"));

    FakeHistory history;
    history.today["all"] = THistoryTotal{QDate::currentDate(), 1288490189, 314572800};
    w->SetHistorySource(&history);
    Tick(2048, 0);
    EXPECT_EQ(ToolTip(), QStringLiteral("Download: 2.00 KB/s\nUpload: 0.00 B/s\n"
                                        "Today: 1.20 GB down, 300.00 MB up\n"
                                        "Right Click to Show Menu"));
    EXPECT_EQ(history.asked.last(), QStringLiteral("all/1"));

    // In bits the rates follow the labels; the totals stay bytes.
    Configurator->Settings.ShowBitsPerSecond = 1;
    Apply();
    EXPECT_EQ(w->lblDownValue->text(), QStringLiteral("16.38 kbit/s"));
    EXPECT_TRUE(ToolTip().startsWith(QStringLiteral("Download: 16.38 kbit/s\nUpload: 0.00 bit/s\n"
                                                    "Today: 1.20 GB down")));
    Tick(125000, 125);
    EXPECT_EQ(ToolTip().split('\n').mid(0, 2), QStringList({"Download: " + w->lblDownValue->text(),
                                                            "Upload: " + w->lblUpValue->text()}));
    EXPECT_EQ(w->lblDownValue->text(), QStringLiteral("1.00 Mbit/s"));

    // A watched interface the monitor does not know (yet) has no totals line;
    // without a source there is none either.
    Configurator->Settings.InterfaceIndex = 7;
    Tick(0, 0);
    EXPECT_EQ(ToolTip().split('\n').size(), 3);
    Configurator->Settings.InterfaceIndex = -1;
    w->SetHistorySource(nullptr);
    Tick(0, 0);
    EXPECT_EQ(ToolTip().split('\n').size(), 3);
    EXPECT_EQ(ToolTip().split('\n').last(), QStringLiteral("Right Click to Show Menu"));
}

// The tray's tooltip, once on the screen, follows every tick until it goes,
// as the labels do; another widget's tooltip is left alone.
TEST_F(TrayWindow, ShownToolTipFollowsEveryTick) {
    TMeterTrayIcon* tray = w->TrayIcon();
    Tick(1290240, 46080);
    EXPECT_FALSE(tray->ToolTipPoint());
    // What the XEmbed tray does when the pointer rests on the icon: its icon
    // widget hands the request to the icon object, then shows the tooltip.
    const QPoint at(700, 580);
    QHelpEvent request(QEvent::ToolTip, QPoint(11, 11), at);
    QCoreApplication::sendEvent(&tray->Icon(), &request);
    EXPECT_EQ(tray->ToolTipPoint(), std::optional(at));
    QToolTip::showText(at, ToolTip());
    ASSERT_TRUE(QToolTip::isVisible());
    ASSERT_EQ(QToolTip::text(), ToolTip());

    const struct {
        std::uint64_t down, up;
        const char* lines;
    } ticks[] = {
        {2048, 0, "Download: 2.00 KB/s\nUpload: 0.00 B/s"},
        {0, 1048576, "Download: 0.00 B/s\nUpload: 1.00 MB/s"},
        {0, 1048576, "Download: 0.00 B/s\nUpload: 1.00 MB/s"}, // the same text again
        {5, 6, "Download: 5.00 B/s\nUpload: 6.00 B/s"},
    };
    for (const auto& t : ticks) {
        Tick(t.down, t.up);
        EXPECT_TRUE(QToolTip::isVisible()) << t.lines;
        EXPECT_EQ(QToolTip::text(), ToolTip()) << t.lines;
        EXPECT_TRUE(QToolTip::text().startsWith(QString::fromUtf8(t.lines) + '\n'))
            << QToolTip::text().toStdString();
    }

    // Another widget's tooltip stays as it is.
    const QString other = QStringLiteral("Another widget's tooltip");
    QToolTip::showText(at, other);
    Tick(7, 8);
    EXPECT_EQ(QToolTip::text(), other);

    // Our tooltip once more; once it went (a click closes it at once) it is
    // not brought back.
    QToolTip::showText(at, ToolTip());
    Tick(11, 12);
    ASSERT_EQ(QToolTip::text(), ToolTip());
    QWidget elsewhere;
    elsewhere.resize(20, 20);
    elsewhere.show();
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    ASSERT_FALSE(QToolTip::isVisible());
    Tick(9, 10);
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_TRUE(ToolTip().startsWith(QStringLiteral("Download: 9.00 B/s\n")));
}

TEST_F(TrayWindow, TotalsOfTheWatchedInterfaceByItsKernelName) {
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    w->Monitor()->Poll();
    ASSERT_FALSE(w->Monitor()->Traffics().empty());
    const TKorvaneTraffic& first = *w->Monitor()->Traffics().front();
    FakeHistory history;
    history.today[first.Description] = THistoryTotal{QDate::currentDate(), 5, 1048576};
    w->SetHistorySource(&history);
    Configurator->Settings.InterfaceIndex = static_cast<std::int32_t>(first.Index);
    EXPECT_EQ(w->WatchedInterfaceName(), first.Description);
    Tick(0, 0);
    EXPECT_TRUE(ToolTip().contains(
        QStringLiteral("\nToday on %1: 5.00 B down, 1.00 MB up\n").arg(first.Description)))
        << ToolTip().toStdString();
    w->FormDestroy();
}

// The bars against the scope's range, through the tray seam: a picture only
// when a level or a colour changes.
TEST_F(TrayWindow, LevelBarsRedrawOnlyWhenALevelChanges) {
    TMeterTrayIcon* tray = w->TrayIcon();
    EXPECT_EQ(tray->Redraws(), 0);
    EXPECT_FALSE(tray->ShownLevels());
    const struct {
        std::uint64_t down, up;
        int range;
        std::pair<int, int> levels;
        int redraws;
    } ticks[] = {
        {51200, 0, 51200, {8, 0}, 1},
        {51200, 0, 51200, {8, 0}, 1},   // the same picture: not drawn again
        {6400, 6400, 51200, {1, 1}, 2}, // 51200 is still in the picture
        {6401, 1, 51200, {2, 1}, 3},
        {12800, 6400, 51200, {2, 1}, 3}, // new rates, the same levels
        {25601, 51201, 102400, {3, 5}, 4},
    };
    for (const auto& t : ticks) {
        Tick(t.down, t.up);
        EXPECT_EQ(w->vrScope->MaxValue(), t.range) << t.down;
        EXPECT_EQ(tray->ShownLevels(), std::optional(t.levels)) << t.down << " / " << t.up;
        EXPECT_EQ(tray->Redraws(), t.redraws) << t.down << " / " << t.up;
    }
    // The icon carries the picture of those levels in the traces' colours.
    const QImage shown = tray->Icon().icon().pixmap(22, 22).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, TrayLevelImage(22, 3, 5, Qt::red, QColor(0, 255, 0)));

    // Another colour is another picture; applying the same settings is not.
    Apply();
    EXPECT_EQ(tray->Redraws(), 4);
    Configurator->Settings.UpGraphColor = 0x00FF0000; // blue
    Apply();
    EXPECT_EQ(tray->Redraws(), 5);
    EXPECT_EQ(tray->Icon().icon().pixmap(22, 22).toImage().pixel(16, 19), qRgb(0, 0, 255));
}

TEST_F(TrayWindow, BitsModeWritesLabelsAndScaleInBitsAndBack) {
    Tick(3000000, 125);
    EXPECT_EQ(w->lblDownValue->text(), QStringLiteral("2.86 MB/s"));
    EXPECT_EQ(w->vrScope->ScaleText(), QStringLiteral("5 MB/s"));
    Configurator->Settings.ShowBitsPerSecond = 1;
    Apply();
    EXPECT_EQ(w->RateUnit(), TRateUnit::Bits);
    // At once, without waiting for the next tick.
    EXPECT_EQ(w->lblDownValue->text(), QStringLiteral("24.00 Mbit/s"));
    EXPECT_EQ(w->lblUpValue->text(), QStringLiteral("1.00 kbit/s"));
    EXPECT_EQ(w->vrScope->MaxValue(), 6250000);
    EXPECT_EQ(w->vrScope->ScaleText(), QStringLiteral("50 Mbit/s"));
    Tick(3000000, 125);
    EXPECT_EQ(w->vrScope->ScaleText(), QStringLiteral("50 Mbit/s"));
    Configurator->Settings.ShowBitsPerSecond = 2; // any value but 0 is on
    Apply();
    EXPECT_EQ(w->lblDownValue->text(), QStringLiteral("24.00 Mbit/s"));
    Configurator->Settings.ShowBitsPerSecond = 0;
    Apply();
    EXPECT_EQ(w->lblDownValue->text(), QStringLiteral("2.86 MB/s"));
    EXPECT_EQ(w->vrScope->MaxValue(), 5242880);
    EXPECT_EQ(w->vrScope->ScaleText(), QStringLiteral("5 MB/s"));
}

TEST_F(TrayWindow, StartingInBitsShowsBitsBeforeTheFirstTick) {
    Configurator->Settings.ShowBitsPerSecond = 1;
    auto bits = std::make_unique<TfrmMain>();
    bits->RequestTermination = [] {};
    EXPECT_EQ(bits->lblDownValue->text(), QStringLiteral("00.00 kbit/s"));
    EXPECT_EQ(bits->lblUpValue->text(), QStringLiteral("00.00 kbit/s"));
}

TEST_F(TrayWindow, InterfaceMenuListsEveryInterfaceAndChecksTheWatchedOne) {
    // Before the monitor: the sum alone.
    QList<QAction*> entries = OpenInterfaceMenu();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("All Interfaces"));
    EXPECT_TRUE(entries[0]->isChecked());

    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    w->Monitor()->Poll();
    const auto& traffics = w->Monitor()->Traffics();
    ASSERT_FALSE(traffics.empty());
    entries = OpenInterfaceMenu();
    ASSERT_EQ(entries.size(), 1 + static_cast<int>(traffics.size()));
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("cbxConfigNetInterface"));
    ASSERT_NE(list, nullptr);
    for (std::size_t i = 0; i < traffics.size(); ++i) {
        const TKorvaneTraffic& traffic = *traffics[i];
        QAction* entry = entries[static_cast<int>(i) + 1];
        // The dialog's text for the interface, then its address.
        EXPECT_TRUE(entry->text().startsWith(list->itemText(static_cast<int>(i) + 1)));
        EXPECT_EQ(entry->text(), TInterfaceMenu::EntryText(traffic));
        EXPECT_EQ(entry->data().toInt(), static_cast<std::int32_t>(traffic.Index));
        EXPECT_FALSE(entry->isChecked());
    }
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_TRUE(entries[0]->actionGroup()->isExclusive());

    // Opening the whole menu makes the entries too, with the choice of now.
    Configurator->Settings.InterfaceIndex = static_cast<std::int32_t>(traffics.front()->Index);
    emit w->Actions()->popMain->aboutToShow();
    entries = w->InterfaceMenu()->actions();
    ASSERT_EQ(entries.size(), 1 + static_cast<int>(traffics.size()));
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked());
    w->FormDestroy();
}

TEST(InterfaceMenuText, NameThenDottedAddress) {
    MIB_IFROW row{};
    row.dwIndex = 4;
    const char name[] = "br&0";
    std::memcpy(row.bDescr, name, sizeof name);
    row.dwDescrLen = sizeof name;
    TKorvaneTraffic traffic(row, {});
    traffic.IPAddress = IPAddrToText(0x1402A8C0); // 192.168.2.20
    EXPECT_EQ(TInterfaceMenu::EntryText(traffic), QStringLiteral("br&&0 (192.168.2.20)"));
    traffic.IPAddress.clear();
    EXPECT_EQ(TInterfaceMenu::EntryText(traffic), QStringLiteral("br&&0"));
}

// A choice in the menu is the dialog's OK with that entry: the same record
// on disk, one announcement, the checked entry following.
TEST_F(TrayWindow, ChoosingAnInterfaceAppliesAndSavesAsTheDialogDoes) {
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    w->Monitor()->Poll();
    const TKorvaneTraffic& chosen = *w->Monitor()->Traffics().back();
    const int row = static_cast<int>(w->Monitor()->Traffics().size());

    OpenInterfaceMenu()[row]->trigger();
    EXPECT_EQ(Configurator->Settings.InterfaceIndex, static_cast<std::int32_t>(chosen.Index));
    EXPECT_EQ(notifications, 1);
    const QByteArray byMenu = FileBytes();
    ASSERT_EQ(byMenu.size(), 44);
    QList<QAction*> entries = OpenInterfaceMenu();
    EXPECT_TRUE(entries[row]->isChecked());
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_EQ(w->WatchedInterfaceName(), chosen.Description);

    // Back to the sum, then the same choice through the dialog.
    entries[0]->trigger();
    EXPECT_EQ(Configurator->Settings.InterfaceIndex, -1);
    EXPECT_NE(FileBytes(), byMenu);
    dialog.show();
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("cbxConfigNetInterface"));
    list->setCurrentIndex(row);
    dialog.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    EXPECT_EQ(FileBytes(), byMenu);
    EXPECT_EQ(notifications, 3);
    EXPECT_TRUE(OpenInterfaceMenu()[row]->isChecked());
    EXPECT_TRUE(reported.empty());
    w->FormDestroy();
}

TEST_F(TrayWindow, FailedSaveOfAChoiceIsReportedAndNotAnnounced) {
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    w->Monitor()->Poll();
    const QByteArray before = FileBytes();
    QFile::setPermissions(folder.ConfigFile(), QFileDevice::ReadOwner);
    const TKorvaneTraffic& chosen = *w->Monitor()->Traffics().front();
    OpenInterfaceMenu()[1]->trigger();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("config.kmr"), std::string::npos);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(FileBytes(), before);
    // As after the dialog's failed OK: the monitor follows the choice anyway.
    EXPECT_EQ(Configurator->Settings.InterfaceIndex, static_cast<std::int32_t>(chosen.Index));
    QFile::setPermissions(folder.ConfigFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    w->FormDestroy();
}

// The data limits as the meter shows them: one tooltip line per limit
// (with the warning the desktop could not show after it), the red frame on
// the level bars while a limit is passed, the history window's bars, and
// limits saved by the dialog's Data Limit page taken at once.
TEST_F(TrayWindow, LimitsInTheTooltipTheFrameAndTheHistoryWindow) {
    TLimitWatch& watch = w->LimitWatch();
    std::int64_t now =
        QDateTime(QDate(2026, 12, 10), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    watch.Clock = [&now] { return now; };
    watch.Zone = QTimeZone::utc();
    QStringList unshown;
    watch.Notifier = [&unshown](const QString& summary, const QString&,
                                std::function<void(bool)> done) {
        unshown << summary;
        done(false); // no notification service
    };
    const auto limitsOf = [](const QString& toolTip) {
        QStringList lines = toolTip.split(QLatin1Char('\n'));
        return lines.mid(2, lines.size() - 3); // between the rates and the hint
    };
    const QRgb red = LimitFrameColor().rgb();
    const auto framed = [&] {
        const QImage icon = w->TrayIcon()->Icon().icon().pixmap(22, 22).toImage();
        return icon.pixel(1, 11) == red && icon.pixel(20, 11) == red;
    };

    TDataLimit mobile;
    mobile.Name = QStringLiteral("Mobile");
    mobile.Interface = QStringLiteral("all");
    mobile.LimitBytes = 10'000'000;
    mobile.Unit = QStringLiteral("MB");
    mobile.Period = TLimitPeriod::Day;
    TDataLimit upload = mobile;
    upload.Name = QStringLiteral("Upload");
    upload.Interface = QStringLiteral("eth0");
    upload.Direction = TLimitDirection::Up;
    upload.LimitBytes = 2'000'000'000;
    upload.Unit = QStringLiteral("GB");
    watch.SetLimits({mobile, upload});
    watch.Update(); // as the monitor's tick does before the meter's
    Tick(1024, 0);
    ASSERT_EQ(watch.Statuses().size(), 2);
    EXPECT_EQ(limitsOf(ToolTip()), QStringList({LimitStatus::Line(watch.Statuses()[0]),
                                                LimitStatus::Line(watch.Statuses()[1])}));
    EXPECT_TRUE(limitsOf(ToolTip())[0].startsWith(QStringLiteral("Mobile: 0 of 10 MB")))
        << ToolTip().toStdString();
    EXPECT_FALSE(framed());

    // 85 %: the warning could not be shown, so the tooltip says it after
    // the limit's line; the bars are not framed yet.
    watch.Add(QStringLiteral("all"), 5'000'000, 3'500'000);
    now += 2;
    watch.Update();
    Tick(1024, 0);
    // 80 % reached and, at half the day, on track for 17 MB: two warnings.
    ASSERT_EQ(unshown.size(), 2);
    const QString warning = watch.Statuses()[0].UnshownWarning;
    EXPECT_TRUE(unshown.contains(warning)) << warning.toStdString();
    EXPECT_EQ(limitsOf(ToolTip()), QStringList({LimitStatus::Line(watch.Statuses()[0]), warning,
                                                LimitStatus::Line(watch.Statuses()[1])}));
    EXPECT_TRUE(limitsOf(ToolTip())[0].startsWith(QStringLiteral("Mobile: 8.5 of 10 MB (85 %)")))
        << ToolTip().toStdString();
    EXPECT_FALSE(framed());

    // Passed: the frame appears with the statuses' change, before the next
    // tick, and the history window shows both limits.
    watch.Add(QStringLiteral("all"), 2'000'000, 0);
    now += 2;
    watch.Update();
    EXPECT_TRUE(framed());
    w->acHistoryExecute();
    THistoryWindow* history = w->HistoryWindow();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->LimitBars().size(), 2);
    EXPECT_EQ(history->LimitBars()[0]->Status(), watch.Statuses()[0]);
    EXPECT_TRUE(history->LimitBars()[0]->Status().LimitPassed);
    EXPECT_TRUE(history->findChild<QWidget*>(QStringLiteral("pnlLimits"))->isVisible());

    // The dialog's page removes one limit and saves: the watch, the tooltip,
    // the frame and the window follow without reading the file again.
    LimitsFile::Write(LimitsFile::PathBeside(Configurator->Location.SettingsFile()),
                      {mobile, upload});
    w->acConfigurationExecute();
    auto* dialog = w->findChild<TfrmConfiguration*>();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lstLimits"));
    ASSERT_EQ(list->count(), 2);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnLimitRemove")),
                      Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);
    ASSERT_EQ(watch.Statuses().size(), 1);
    EXPECT_EQ(watch.Statuses()[0].Limit.Name, QStringLiteral("Upload"));
    EXPECT_FALSE(framed());
    EXPECT_EQ(history->LimitBars().size(), 1);
    Tick(1024, 0);
    EXPECT_EQ(limitsOf(ToolTip()), QStringList({LimitStatus::Line(watch.Statuses()[0])}));

    watch.SetLimits({});
    EXPECT_TRUE(history->LimitBars().isEmpty());
    EXPECT_FALSE(history->findChild<QWidget*>(QStringLiteral("pnlLimits"))->isVisible());
    Tick(2048, 0);
    EXPECT_TRUE(limitsOf(ToolTip()).isEmpty());
    w->FormDestroy();
}

} // namespace
