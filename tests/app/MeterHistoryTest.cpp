// The meter's Traffic History entry, offscreen: one window, transient for the
// meter and modeless, opened on the watched interface, in the meter's
// colours, saying so when there is no history, and read only when shown.
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "ApplicationErrors.h"
#include "EngineKorvaneConfigurator.h"
#include "EngineKorvaneNetMonitor.h"
#include "FakeHistorySource.h"
#include "FormConfiguration.h"
#include "FormMain.h"
#include "HistoryChart.h"
#include "HistoryWindow.h"
#include "MeterActions.h"
#include "MeterFixture.h"
#include "ScriptedTables.h"
#include "TempProgramFolder.h"
#include "TrafficHistory.h"

using namespace kz;

namespace {

class MeterHistory : public MeterFixture {
protected:
    void SetUp() override {
        MeterFixture::SetUp();
        source.Add(QStringLiteral("all"), 6ULL << 30, 1ULL << 30);
        source.Add(QStringLiteral("eth0"), 5ULL << 30, 1ULL << 29);
        meter = std::make_unique<TfrmMain>();
        meter->RequestTermination = [] {};
    }
    void TearDown() override {
        meter->FormDestroy();
        meter.reset();
        MeterFixture::TearDown();
    }

    FakeHistorySource source;
    std::unique_ptr<TfrmMain> meter;
};

TEST_F(MeterHistory, MenuEntryOpensOneModelessWindowTransientForTheMeter) {
    meter->show();
    meter->SetHistorySource(&source);
    EXPECT_EQ(meter->HistoryWindow(), nullptr) << "made on first use";
    meter->Actions()->acHistory->trigger();
    THistoryWindow* history = meter->HistoryWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_TRUE(history->isWindow());
    EXPECT_FALSE(history->isModal());
    EXPECT_EQ(history->windowTitle(), QStringLiteral("Traffic History"));
    EXPECT_EQ(history->windowHandle()->transientParent(), meter->windowHandle());
    // Only a dialog-type window is marked transient for its parent on X.
    EXPECT_EQ(history->windowType(), Qt::Dialog);
    // Whole, in the middle of the meter's screen rather than over the meter.
    const QRect area = meter->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(history->geometry()));
    EXPECT_LE((history->geometry().center() - area.center()).manhattanLength(), 10);
    EXPECT_EQ(history->SelectedInterface(), QStringLiteral("all"));
    EXPECT_EQ(history->chtDays->Totals(), source.daily.at(QStringLiteral("all")));

    history->close(); // only hides it
    meter->acHistoryExecute();
    EXPECT_EQ(meter->HistoryWindow(), history);
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(meter->findChildren<THistoryWindow*>().size(), 1);
}

TEST_F(MeterHistory, WithoutASourceTheWindowSaysNothingIsRecorded) {
    meter->acHistoryExecute();
    THistoryWindow* history = meter->HistoryWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->lblNoHistory->isVisible());
    EXPECT_FALSE(history->chtDays->isVisible());
    meter->SetHistorySource(&source); // a history that starts later is shown at once
    EXPECT_TRUE(history->chtDays->isVisible());
    EXPECT_EQ(history->chtMonths->Totals(), source.monthly.at(QStringLiteral("all")));
}

TEST_F(MeterHistory, OpensOnTheWatchedInterfaceByItsKernelName) {
    TfrmConfiguration dialog;
    meter->StartMetering(&dialog);
    meter->Monitor()->Poll();
    const TKorvaneTraffic* loopback = nullptr;
    for (const auto& traffic : meter->Monitor()->Traffics())
        if (traffic->Description == QStringLiteral("lo"))
            loopback = traffic.get();
    ASSERT_NE(loopback, nullptr);
    EXPECT_EQ(meter->WatchedInterfaceName(), QStringLiteral("all"));

    meter->SetHistorySource(&source);
    Configurator->Settings.InterfaceIndex = static_cast<std::int32_t>(loopback->Index);
    meter->acHistoryExecute();
    THistoryWindow* history = meter->HistoryWindow();
    EXPECT_EQ(history->SelectedInterface(), QStringLiteral("lo"));
    EXPECT_EQ(history->cbxInterface->currentText(), QStringLiteral("lo"));

    // Another choice in the box stays while the window is open; opened
    // again it starts from the watched interface.
    history->SelectInterface(QStringLiteral("eth0"));
    meter->acHistoryExecute();
    EXPECT_EQ(history->SelectedInterface(), QStringLiteral("eth0"));
    history->hide();
    Configurator->Settings.InterfaceIndex = -1;
    meter->acHistoryExecute();
    EXPECT_EQ(history->SelectedInterface(), QStringLiteral("all"));

    // An index the monitor does not know opens the sum.
    history->SelectInterface(QStringLiteral("eth0"));
    history->hide();
    Configurator->Settings.InterfaceIndex = 999999;
    EXPECT_EQ(meter->WatchedInterfaceName(), QString());
    meter->acHistoryExecute();
    EXPECT_EQ(history->SelectedInterface(), QStringLiteral("all"));
}

TEST_F(MeterHistory, FollowsTheColoursAndIsNotReadOnTheMetersTick) {
    meter->SetHistorySource(&source);
    meter->acHistoryExecute();
    THistoryChart* chart = meter->HistoryWindow()->chtDays;
    const auto barColour = [&] {
        const QImage image = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect column = chart->BarColumn(chart->Totals().size() - 1, 0);
        return image.pixel(column.center().x(), column.bottom());
    };
    EXPECT_EQ(barColour(), qRgb(255, 0, 0));            // the default download colour
    Configurator->Settings.DownGraphColor = 0x00A05000; // 0x00BBGGRR
    Configurator->NotifySettingsChanged();
    EXPECT_EQ(barColour(), qRgb(0x00, 0x50, 0xA0));

    // The tray's tooltip asks for today alone on each tick; the window's
    // charts (which also read the months) are not read again.
    const int reads = source.dailyReads;
    const int monthReads = source.monthlyReads;
    for (int tick = 0; tick < 5; ++tick)
        meter->UpdateMeter(TTrafficSample{});
    EXPECT_LE(source.dailyReads, reads + 5);
    EXPECT_EQ(source.monthlyReads, monthReads);
}

TEST_F(MeterHistory, HistoryIsNotReadAfterTheEnd) {
    meter->SetHistorySource(&source);
    meter->acHistoryExecute();
    THistoryWindow* history = meter->HistoryWindow();
    meter->FormDestroy();
    const int reads = source.dailyReads;
    QMetaObject::invokeMethod(const_cast<QTimer*>(&history->ReloadTimer()), "timeout");
    EXPECT_EQ(source.dailyReads, reads);
}

} // namespace

// Another program holds the history when the meter starts: the minute's
// write tries again, and the whole run is in the file once it lets go;
// while it holds on, neither a write nor the end waits long for it.
TEST_F(MeterHistory, AHistoryLockedAtTheStartGetsTheRunOnceReleased) {
    kz::test::ScriptedTables tables;
    tables.routes = {{AF_INET, 2, 0}};
    const QString file = folder.Root() + QStringLiteral("/data/history.sqlite");
    {
        kz::TTrafficHistory earlier(file);
        ASSERT_TRUE(earlier.Open()) << earlier.Problem().toStdString();
        earlier.Add(QStringLiteral("eth0"), 100, 0);
        ASSERT_TRUE(earlier.Flush());
    }
    // Exclusive (nothing reads or writes) before the meter has the file;
    // a write lock once it has it open.
    const auto lockedFor = [&](bool exclusive, auto&& run) {
        const QString name = QStringLiteral("holder");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery lock(db);
            if (exclusive) {
                ASSERT_TRUE(lock.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
                ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
                ASSERT_TRUE(lock.exec(QStringLiteral("SELECT count(*) FROM buckets")));
            } else {
                ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
                ASSERT_TRUE(lock.exec(QStringLiteral("UPDATE buckets SET up = up")));
            }
            run();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    TfrmConfiguration dialog;
    meter->StartMetering(&dialog);
    ASSERT_NE(meter->MeterHistory().Source(), nullptr);
    const auto eth0Today = [&] {
        return meter->MeterHistory().Source()->DailyTotals(QStringLiteral("eth0"), 1).back().Down;
    };
    lockedFor(true, [&] {
        tables.interfaces.rows = {kz::test::MakeRow(2, 1000, 0, "eth0")};
        meter->Monitor()->Poll(); // opens the history: locked
        tables.interfaces.rows = {kz::test::MakeRow(2, 6000, 0, "eth0")};
        meter->Monitor()->Poll();
        QElapsedTimer timer;
        timer.start();
        meter->MeterHistory().Flush();
        EXPECT_LT(timer.elapsed(), 100);
        EXPECT_EQ(eth0Today(), 5000U); // in memory
    });
    meter->MeterHistory().Flush(); // the lock is gone
    {
        kz::TTrafficHistory reader(file, kz::TTrafficHistory::TMode::ReadOnly);
        ASSERT_TRUE(reader.Open()) << reader.Problem().toStdString();
        EXPECT_EQ(reader.DailyTotals(QStringLiteral("eth0"), 1).back().Down, 5100U);
    }
    // Locked again at the end: the last write gives up within a bounded
    // wait, and the meter ends.
    tables.interfaces.rows = {kz::test::MakeRow(2, 7000, 0, "eth0")};
    meter->Monitor()->Poll();
    lockedFor(false, [&] {
        QElapsedTimer timer;
        timer.start();
        meter->FormDestroy();
        EXPECT_LT(timer.elapsed(), 1500);
    });
}
