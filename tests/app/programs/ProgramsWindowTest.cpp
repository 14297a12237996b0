// The Programs window offscreen, fed scripted ticks over a history held in
// memory: the order by current rate, the rates in the meter's unit, the
// day's and 30 days' totals, an ended program greyed with its totals, the
// hint of each row, icons, no work while hidden, and the meter's menu entry
// and bits setting.
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "EngineKorvaneConfigurator.h"
#include "FormMain.h"
#include "MeterActions.h"
#include "MeterFixture.h"
#include "NetFunctions.h"
#include "ProgramsWindow.h"
#include "TrafficHistory.h"
#include "ZoneTimes.h"

using namespace kz;

namespace {

using test::Utc;

TProgramUse Use(const char* key, const char* name, std::uint64_t down, std::uint64_t up,
                const char* detail = "", TProgramKind kind = TProgramKind::Process,
                const char* icon = "") {
    TProgramUse use;
    use.Key = key;
    use.Name = name;
    use.Icon = icon;
    use.Detail = detail;
    use.Kind = kind;
    use.DownBytes = down;
    use.UpBytes = up;
    return use;
}

// A tick as the engine gives it: the programs, then the remainder.
TProgramTick MakeTick(std::vector<TProgramUse> rows, std::uint64_t unattributedDown = 0) {
    TProgramTick tick;
    tick.Rows = std::move(rows);
    tick.Rows.push_back(Use("unattributed", "Unattributed (UDP, QUIC, headers, short connections)",
                            unattributedDown, 0, "", TProgramKind::Unattributed));
    for (const TProgramUse& use : tick.Rows) {
        tick.InterfaceDownBytes += use.DownBytes;
        tick.InterfaceUpBytes += use.UpBytes;
    }
    return tick;
}

// Counts the window's reads.
class CountingSource : public TProgramHistorySource {
public:
    QVector<TProgramTotal> ProgramDailyTotals(int days) const override {
        ++reads;
        return days == 1 ? today : QVector<TProgramTotal>{};
    }
    QVector<TProgramTotal> today;
    mutable int reads = 0;
};

class ProgramsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        history.Clock = [this] { return now; };
        window.SetSource(&history);
        window.show();
    }
    // Records the tick in the history, then shows it, as the meter does.
    void Feed(const TProgramTick& tick, std::uint64_t intervalMs = 1000) {
        history.AddPrograms(tick);
        window.AddTick(tick, intervalMs);
    }
    struct TShown {
        QString name, downRate, upRate, down, up, hint;
        bool greyed;
    };
    std::vector<TShown> Shown() const {
        std::vector<TShown> shown;
        const QColor grey = window.palette().color(QPalette::Disabled, QPalette::Text);
        for (int i = 0; i < window.tvwPrograms->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = window.tvwPrograms->topLevelItem(i);
            shown.push_back({item->text(0), item->text(1), item->text(2), item->text(3),
                             item->text(4), item->toolTip(0), item->foreground(0).color() == grey});
            for (int column = 1; column < TProgramsWindow::ColumnCount; ++column) {
                EXPECT_EQ(item->toolTip(column), item->toolTip(0)) << "the hint on every cell";
                EXPECT_EQ(item->foreground(column), item->foreground(0)) << "greyed whole";
            }
        }
        return shown;
    }
    const TShown* Row(const std::vector<TShown>& shown, const char* name) const {
        for (const TShown& row : shown)
            if (row.name == QString::fromUtf8(name))
                return &row;
        return nullptr;
    }
    std::vector<QString> Names() const {
        std::vector<QString> names;
        for (const TShown& row : Shown())
            names.push_back(row.name);
        return names;
    }

    std::int64_t now = Utc("2026-12-12T12:30:00Z");
    TTrafficHistory history{QString(), TTrafficHistory::TMode::ReadWrite,
                            QTimeZone(QByteArray("UTC"))};
    TProgramsWindow window;
};

// The fastest first: each tick reorders the rows by the current total
// rate, whatever their totals; rates are per second of the tick's length.
TEST_F(ProgramsWindowTest, RowsAreSortedByTheCurrentRate) {
    const struct {
        std::vector<TProgramUse> rows;
        std::uint64_t unattributed;
        std::vector<const char*> order;
    } ticks[] = {
        // curl moved most, but wget is the faster in the second tick.
        {{Use("/usr/bin/curl", "curl", 900000, 0), Use("/usr/bin/wget", "wget", 1000, 10)},
         0,
         {"curl", "wget", "Unattributed (UDP, QUIC, headers, short connections)"}},
        {{Use("/usr/bin/curl", "curl", 10, 0), Use("/usr/bin/wget", "wget", 20000, 0)},
         5,
         {"wget", "curl", "Unattributed (UDP, QUIC, headers, short connections)"}},
        // Up counts as much as down; the remainder is a row like any other.
        {{Use("/usr/bin/curl", "curl", 0, 30000), Use("/usr/bin/wget", "wget", 29999, 0)},
         40000,
         {"Unattributed (UDP, QUIC, headers, short connections)", "curl", "wget"}},
        // Nobody moves: the day's bytes decide (930,010; 51,009; 40,005).
        {{}, 0, {"curl", "wget", "Unattributed (UDP, QUIC, headers, short connections)"}},
    };
    for (std::size_t t = 0; t < std::size(ticks); ++t) {
        Feed(MakeTick(ticks[t].rows, ticks[t].unattributed));
        std::vector<QString> expected;
        for (const char* name : ticks[t].order)
            expected.push_back(QString::fromUtf8(name));
        EXPECT_EQ(Names(), expected) << "tick " << t;
    }
    // A tick of two seconds: the rate is half the bytes.
    Feed(MakeTick({Use("/usr/bin/curl", "curl", 4000, 2001)}), 2000);
    const auto shown = Shown();
    ASSERT_NE(Row(shown, "curl"), nullptr);
    EXPECT_EQ(Row(shown, "curl")->downRate, FormatRate(2000, TRateUnit::Bytes));
    EXPECT_EQ(Row(shown, "curl")->upRate, FormatRate(1001, TRateUnit::Bytes));
    EXPECT_EQ(Row(shown, "wget")->downRate, FormatRate(0, TRateUnit::Bytes));
    // Today's totals: every tick of the day, this one included.
    EXPECT_EQ(Row(shown, "curl")->down, FormatBytes(900000 + 10 + 0 + 4000));
    EXPECT_EQ(Row(shown, "curl")->up, FormatBytes(30000 + 2001));
    EXPECT_EQ(Row(shown, "wget")->down, FormatBytes(1000 + 20000 + 29999));
}

// A program that stops showing up in the ticks is greyed after a few, and
// keeps its totals; one that comes back is shown normally again. The
// remainder, reported every tick, is never greyed.
TEST_F(ProgramsWindowTest, AnEndedProgramStaysGreyedWithItsTotals) {
    Feed(MakeTick({Use("/usr/bin/curl", "curl", 5000, 50), Use("/usr/bin/ssh", "ssh", 10, 10)}));
    for (std::uint64_t t = 1; t < TProgramRows::ActiveTicks; ++t) {
        Feed(MakeTick({Use("/usr/bin/ssh", "ssh", 10, 10)}));
        const auto shown = Shown();
        ASSERT_NE(Row(shown, "curl"), nullptr);
        EXPECT_FALSE(Row(shown, "curl")->greyed) << "after " << t << " quiet ticks";
        EXPECT_EQ(Row(shown, "curl")->downRate, FormatRate(0, TRateUnit::Bytes));
    }
    Feed(MakeTick({Use("/usr/bin/ssh", "ssh", 10, 10)}));
    auto shown = Shown();
    ASSERT_NE(Row(shown, "curl"), nullptr);
    EXPECT_TRUE(Row(shown, "curl")->greyed);
    EXPECT_EQ(Row(shown, "curl")->down, FormatBytes(5000));
    EXPECT_EQ(Row(shown, "curl")->up, FormatBytes(50));
    EXPECT_TRUE(Row(shown, "curl")->hint.contains(QStringLiteral("ended or quiet")));
    EXPECT_FALSE(Row(shown, "ssh")->greyed);
    EXPECT_FALSE(Row(shown, "Unattributed (UDP, QUIC, headers, short connections)")->greyed);
    Feed(MakeTick({Use("/usr/bin/curl", "curl", 1, 0)}));
    shown = Shown();
    EXPECT_FALSE(Row(shown, "curl")->greyed);
    EXPECT_EQ(Row(shown, "curl")->down, FormatBytes(5001));
}

// Today's totals, or those of the last 30 days, as picked; yesterday's
// programs show only in the longer period, greyed.
TEST_F(ProgramsWindowTest, ThePeriodPicksTodayOrTheLast30Days) {
    history.AddProgramsAt(now - 24 * 3600, MakeTick({Use("/usr/bin/curl", "curl", 7000, 700),
                                                     Use("/usr/bin/rsync", "rsync", 3, 3)}));
    history.AddProgramsAt(now - 31 * 24 * 3600, MakeTick({Use("/usr/bin/curl", "curl", 1, 1)}));
    Feed(MakeTick({Use("/usr/bin/curl", "curl", 100, 10)}));
    EXPECT_EQ(window.cbxPeriod->currentText(), QStringLiteral("Today"));
    EXPECT_EQ(window.tvwPrograms->headerItem()->text(3), QStringLiteral("Down, today"));
    auto shown = Shown();
    EXPECT_EQ(Row(shown, "rsync"), nullptr);
    EXPECT_EQ(Row(shown, "curl")->down, FormatBytes(100));
    window.cbxPeriod->setCurrentIndex(1);
    EXPECT_EQ(window.PeriodDays(), 30);
    EXPECT_EQ(window.tvwPrograms->headerItem()->text(4), QStringLiteral("Up, 30 days"));
    shown = Shown();
    ASSERT_NE(Row(shown, "rsync"), nullptr);
    EXPECT_TRUE(Row(shown, "rsync")->greyed);
    EXPECT_EQ(Row(shown, "curl")->down, FormatBytes(7100));
    EXPECT_EQ(Row(shown, "curl")->up, FormatBytes(710));
}

// The hint: the cgroup or executable the engine named; the key for a
// program only the history knows; what the remainder and other users are,
// with the excess when the sockets counted more than the interface.
TEST_F(ProgramsWindowTest, EachRowsHintTellsWhereItsBytesCameFrom) {
    history.AddProgramsAt(now - 3600, MakeTick({Use("/opt/old/tool", "tool", 9, 9)}));
    TProgramTick tick =
        MakeTick({Use("firefox-esr", "Firefox ESR", 50, 5,
                      "/user.slice/user-1000.slice/app-gnome-firefox\\x2desr-42.scope",
                      TProgramKind::Desktop),
                  Use("other-users", "Other users", 40, 4, "", TProgramKind::OtherUsers),
                  Use("/usr/bin/curl", "curl", 30, 3, "/usr/bin/curl")});
    tick.OverDownBytes = 2048;
    Feed(tick);
    const auto shown = Shown();
    EXPECT_EQ(Row(shown, "Firefox ESR")->hint,
              QStringLiteral("/user.slice/user-1000.slice/app-gnome-firefox\\x2desr-42.scope"));
    EXPECT_EQ(Row(shown, "curl")->hint, QStringLiteral("/usr/bin/curl"));
    EXPECT_TRUE(Row(shown, "tool")->hint.startsWith(QStringLiteral("/opt/old/tool\n")));
    EXPECT_TRUE(Row(shown, "Other users")->hint.contains(QStringLiteral("other users")));
    const QString remainder =
        Row(shown, "Unattributed (UDP, QUIC, headers, short connections)")->hint;
    EXPECT_TRUE(remainder.contains(QStringLiteral("UDP"))) << remainder.toStdString();
    EXPECT_TRUE(remainder.contains(FormatBytes(2048) + QStringLiteral(" down")))
        << remainder.toStdString();
}

// The rates in the meter's unit: bytes, or eight times as many bits.
TEST_F(ProgramsWindowTest, RatesAreWrittenInTheChosenUnit) {
    const struct {
        TRateUnit unit;
        std::uint64_t bytes;
        const char* suffix;
    } cases[] = {
        {TRateUnit::Bytes, 1536, " KB/s"},
        {TRateUnit::Bits, 1536, " kbit/s"},
        {TRateUnit::Bits, 125000, " Mbit/s"},
        {TRateUnit::Bytes, 0, " B/s"},
    };
    for (const auto& c : cases) {
        window.SetRateUnit(c.unit);
        Feed(MakeTick({Use("/usr/bin/curl", "curl", c.bytes, c.bytes)}));
        const auto shown = Shown();
        EXPECT_EQ(Row(shown, "curl")->downRate, FormatRate(c.bytes, c.unit)) << c.suffix;
        EXPECT_TRUE(Row(shown, "curl")->upRate.endsWith(QLatin1String(c.suffix)))
            << Row(shown, "curl")->upRate.toStdString();
        // The day's totals stay in bytes.
        EXPECT_TRUE(Row(shown, "curl")->down.endsWith(QStringLiteral(" B")) ||
                    Row(shown, "curl")->down.endsWith(QStringLiteral(" KB")))
            << Row(shown, "curl")->down.toStdString();
    }
}

// A desktop file's icon by path, one that the theme does not have, and
// none: each row has an icon, the path's own picture where there is one.
TEST_F(ProgramsWindowTest, RowsHaveTheirProgramsIconOrAGenericOne) {
    QTemporaryDir icons;
    const QString path = icons.filePath(QStringLiteral("red.png"));
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(path));
    Feed(MakeTick({Use("red", "Red", 3, 0, "", TProgramKind::Desktop, path.toUtf8().constData()),
                   Use("nothemed", "No theme", 2, 0, "", TProgramKind::Desktop, "no-such-icon-xyz"),
                   Use("/usr/bin/plain", "plain", 1, 0)}));
    for (int i = 0; i < window.tvwPrograms->topLevelItemCount(); ++i)
        EXPECT_FALSE(window.tvwPrograms->topLevelItem(i)->icon(0).isNull()) << i;
    const QImage shown =
        window.tvwPrograms->topLevelItem(0)->icon(0).pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_RGB32);
    EXPECT_EQ(window.tvwPrograms->topLevelItem(0)->text(0), QStringLiteral("Red"));
    EXPECT_EQ(shown.pixel(8, 8), qRgb(255, 0, 0));
}

// Hidden, the window neither reads the history nor keeps the ticks; shown,
// it reads once per tick.
TEST(ProgramsWindowAlone, DoesNoWorkWhileHidden) {
    CountingSource source;
    source.today = {
        {QDate::currentDate(), "/usr/bin/curl", "curl", "", TProgramKind::Process, 10, 1}};
    TProgramsWindow window;
    window.SetSource(&source);
    for (int i = 0; i < 5; ++i)
        window.AddTick(MakeTick({Use("/usr/bin/curl", "curl", 10, 1)}));
    EXPECT_EQ(source.reads, 0);
    EXPECT_EQ(window.tvwPrograms->topLevelItemCount(), 0);
    window.show();
    EXPECT_EQ(source.reads, 1);
    ASSERT_EQ(window.tvwPrograms->topLevelItemCount(), 1);
    EXPECT_EQ(window.tvwPrograms->topLevelItem(0)->text(1), FormatRate(0, TRateUnit::Bytes))
        << "the hidden ticks were not kept";
    window.AddTick(MakeTick({Use("/usr/bin/curl", "curl", 10, 1)}));
    EXPECT_EQ(source.reads, 2);
    EXPECT_EQ(window.tvwPrograms->topLevelItem(0)->text(1), FormatRate(10, TRateUnit::Bytes));
    EXPECT_FALSE(window.lblNoHistory->isVisible());
    window.SetSource(nullptr);
    EXPECT_TRUE(window.lblNoHistory->isVisible());
    window.hide();
    window.AddTick(MakeTick({Use("/usr/bin/curl", "curl", 10, 1)}));
    EXPECT_EQ(source.reads, 2);
}

class MeterPrograms : public MeterFixture {};

// The meter's entry opens one window beside Traffic History; the meter's
// per-program ticks reach it, and the bits setting is applied to it.
TEST_F(MeterPrograms, MenuEntryOpensTheWindowAndTheMetersUnitApplies) {
    auto meter = std::make_unique<TfrmMain>();
    meter->RequestTermination = [] {};
    meter->show();
    TTrafficHistory history{QString()};
    meter->SetProgramSource(&history);
    EXPECT_EQ(meter->ProgramsWindow(), nullptr) << "made on first use";
    meter->Actions()->acPrograms->trigger();
    TProgramsWindow* window = meter->ProgramsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Network Use by Program"));
    EXPECT_EQ(window->parentWidget(), meter.get());
    history.AddPrograms(MakeTick({Use("/usr/bin/curl", "curl", 1000, 0)}));
    meter->ProgramTick(MakeTick({Use("/usr/bin/curl", "curl", 1000, 0)}), 1000);
    ASSERT_GE(window->tvwPrograms->topLevelItemCount(), 1);
    EXPECT_EQ(window->tvwPrograms->topLevelItem(0)->text(1), FormatRate(1000, TRateUnit::Bytes));
    Configurator->Settings.ShowBitsPerSecond = 1;
    Configurator->NotifySettingsChanged();
    EXPECT_EQ(window->tvwPrograms->topLevelItem(0)->text(1), FormatRate(1000, TRateUnit::Bits));
    meter->Actions()->acPrograms->trigger();
    EXPECT_EQ(meter->ProgramsWindow(), window) << "one window";
    meter->FormDestroy();
}

} // namespace
