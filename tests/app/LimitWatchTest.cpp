// The data limits while the meter runs: counting from the history's ticks,
// the statuses once a second, and each warning once per period, across
// restarts and crashes; then the warnings on a private session bus with a
// recording notification service, with no bus, and with a service that
// never answers.
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "DesktopNotification.h"
#include "LimitWatch.h"
#include "LimitsFile.h"
#include "TrafficHistory.h"
#include "ZoneTimes.h"

namespace kz {
namespace {

using test::Utc;

TDataLimit DayLimit(std::uint64_t bytes) {
    TDataLimit limit;
    limit.Name = "Mobile";
    limit.Interface = "eth0";
    limit.LimitBytes = bytes;
    limit.Unit = "B";
    limit.Period = TLimitPeriod::Day;
    limit.WarnPercent = {80, 100};
    return limit;
}

class LimitWatchTest : public ::testing::Test {
protected:
    QString LimitsPath() const { return folder.filePath(LimitsFile::FileName()); }

    // The meter's pieces on the test's files: the history (opened), the
    // watch counting from its ticks. Notifier: records and answers
    // `answer` at once; unset with realNotifier.
    void Start(bool realNotifier = false) {
        history = std::make_unique<TTrafficHistory>(folder.filePath("history.sqlite"),
                                                    TTrafficHistory::TMode::ReadWrite,
                                                    QTimeZone(QByteArray("UTC")));
        history->Clock = [this] { return now; };
        ASSERT_TRUE(history->Open());
        watch = std::make_unique<TLimitWatch>();
        watch->Clock = [this] { return now; };
        watch->Zone = QTimeZone(QByteArray("UTC"));
        if (!realNotifier)
            watch->Notifier = [this](const QString& summary, const QString&,
                                     std::function<void(bool)> done) {
                sent << summary;
                done(answer);
            };
        history->OnAdded = [this](const QString& name, std::uint64_t down, std::uint64_t up) {
            watch->Add(name, down, up);
        };
        watch->Start(history.get(), LimitsPath(),
                     [this](const QString& message) { problems << message; });
        // The meter's first tick, which takes the usage from the history.
        watch->Update();
    }
    // An orderly end (the history written) or a crash (nothing written).
    void Stop(bool orderly) {
        watch.reset();
        if (orderly)
            history->FlushAtExit();
        history.reset();
    }
    // One tick a second later.
    void Tick(const char* name, std::uint64_t down, std::uint64_t up = 0) {
        now += 1;
        history->Add(QString::fromLatin1(name), down, up);
        watch->Update();
    }
    std::uint64_t Used() const { return watch->Statuses().value(0).UsedBytes; }

    QTemporaryDir folder;
    // An hour before the day's end: the day's pace projects 24/23 of the use.
    std::int64_t now = Utc("2026-12-12T23:00:00Z");
    std::unique_ptr<TTrafficHistory> history;
    std::unique_ptr<TLimitWatch> watch;
    QStringList sent;
    QStringList problems;
    bool answer = true;
};

TEST_F(LimitWatchTest, EachThresholdOncePerPeriodNotAgainAfterARestartOrACrash) {
    LimitsFile::Write(LimitsPath(), {DayLimit(1000)});
    Start();
    ASSERT_EQ(watch->Statuses().size(), 1);
    Tick("eth0", 500);
    Tick("wlan0", 5000); // another interface's bytes do not count
    Tick("all", 5000);
    EXPECT_EQ(Used(), 500U);
    EXPECT_TRUE(sent.isEmpty());
    Tick("eth0", 300, 50);
    EXPECT_EQ(Used(), 850U);
    EXPECT_EQ(sent, QStringList{"Mobile: 80 % of the data limit used"});
    Tick("eth0", 10);
    EXPECT_EQ(sent.size(), 1);

    // A crash: the last ticks are not written, the warning is.
    Stop(false);
    Start();
    Tick("eth0", 860);
    EXPECT_EQ(Used(), 860U);
    EXPECT_EQ(sent.size(), 1) << sent.join('\n').toStdString();
    Stop(true);
    Start();
    EXPECT_EQ(Used(), 860U) << "the usage is the history's";
    Tick("eth0", 200);
    EXPECT_EQ(Used(), 1060U);
    // The limit passed: said once, and being on track to pass it no more.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1], "Mobile: data limit reached (100 %)");
    EXPECT_TRUE(watch->AnyLimitPassed());
    Tick("eth0", 200);
    EXPECT_EQ(sent.size(), 2);

    // The next day is the next period: a new count, the warnings again.
    now = Utc("2026-12-13T22:59:58Z");
    Tick("eth0", 100);
    EXPECT_EQ(Used(), 100U);
    EXPECT_FALSE(watch->AnyLimitPassed());
    EXPECT_EQ(watch->Statuses()[0].PeriodStart,
              QDateTime(QDate(2026, 12, 13), QTime(0, 0), QTimeZone(QByteArray("UTC"))));
    Tick("eth0", 750);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2], "Mobile: 80 % of the data limit used");
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

// Thresholds passed at once (a restart after a long gap, a burst) give one
// warning, for the highest.
TEST_F(LimitWatchTest, ThresholdsPassedTogetherGiveOneWarning) {
    TDataLimit limit = DayLimit(1000);
    limit.WarnPercent = {50, 80, 90};
    LimitsFile::Write(LimitsPath(), {limit});
    Start();
    Tick("eth0", 950);
    EXPECT_EQ(sent, QStringList{"Mobile: 90 % of the data limit used"});
    Tick("eth0", 1);
    EXPECT_EQ(sent.size(), 1);
}

// The statuses are computed from memory once a second at most: bytes of
// the same second show with the next.
TEST_F(LimitWatchTest, StatusesAreComputedAtMostOnceASecond) {
    LimitsFile::Write(LimitsPath(), {DayLimit(1'000'000)});
    Start();
    QSignalSpy changed(watch.get(), &TLimitWatch::StatusesChanged);
    Tick("eth0", 100);
    EXPECT_EQ(Used(), 100U);
    EXPECT_EQ(changed.count(), 1);
    history->Add("eth0", 50, 0);
    watch->Update(); // the same second
    EXPECT_EQ(Used(), 100U);
    EXPECT_EQ(changed.count(), 1);
    Tick("eth0", 0);
    EXPECT_EQ(Used(), 150U);
    EXPECT_EQ(changed.count(), 2);
    Tick("eth0", 0); // nothing new: no signal
    EXPECT_EQ(changed.count(), 2);
    // A clock set back is taken at once.
    now -= 3600;
    history->Add("eth0", 5, 0);
    watch->Update();
    EXPECT_EQ(Used(), 155U);
}

TEST_F(LimitWatchTest, ALimitEditedMidPeriodKeepsItsUsageAndItsWarnings) {
    LimitsFile::Write(LimitsPath(), {DayLimit(1000)});
    Start();
    Tick("eth0", 850);
    ASSERT_EQ(sent.size(), 1);
    TDataLimit larger = DayLimit(2000);
    watch->SetLimits({larger});
    EXPECT_EQ(Used(), 850U);
    EXPECT_DOUBLE_EQ(watch->Statuses()[0].Share, 0.425);
    watch->SetLimits({DayLimit(1000)});
    EXPECT_EQ(sent.size(), 1) << "80 % again: " << sent.join('\n').toStdString();
    // Usage entered by hand for today counts once, at once.
    TDataLimit entered = DayLimit(1000);
    entered.UsedBytes = 300;
    entered.UsedDate = QDate(2026, 12, 12);
    watch->SetLimits({entered});
    EXPECT_EQ(Used(), 1150U);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1], "Mobile: data limit reached (100 %)");
    Tick("eth0", 1);
    EXPECT_EQ(Used(), 1151U);
}

// On track to pass the limit: said once, at the pace of the period so far.
TEST_F(LimitWatchTest, TheProjectionOverTheLimitIsWarnedOnce) {
    now = Utc("2026-12-12T12:00:00Z"); // half the day gone
    LimitsFile::Write(LimitsPath(), {DayLimit(1000)});
    Start();
    Tick("eth0", 490); // on track for 980
    EXPECT_TRUE(sent.isEmpty());
    Tick("eth0", 20); // for 1020
    EXPECT_EQ(sent, QStringList{"Mobile: on track to pass the data limit"});
    Tick("eth0", 1);
    EXPECT_EQ(sent.size(), 1);
}

// A warning that is not shown is carried in the statuses, for the tooltip
// and the window; problems with the file are said once.
TEST_F(LimitWatchTest, AnUnshownWarningAndTheFilesProblemsAreSaid) {
    LimitsFile::Write(LimitsPath(), {DayLimit(1000)});
    QFile file(LimitsPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n[Broken]\nLimit=lots\n");
    file.close();
    answer = false;
    Start();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("[Broken]")) << problems[0].toStdString();
    ASSERT_EQ(watch->Statuses().size(), 1);
    EXPECT_TRUE(watch->Statuses()[0].UnshownWarning.isEmpty());
    Tick("eth0", 900);
    EXPECT_EQ(watch->Statuses()[0].UnshownWarning, "Mobile: 80 % of the data limit used");

    // A file that cannot be used: said, and no limit watched.
    Stop(true);
    problems.clear();
    QFile::remove(LimitsPath());
    ASSERT_TRUE(QFile::link(folder.filePath("elsewhere.conf"), LimitsPath()));
    Start();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("symbolic link")) << problems[0].toStdString();
    EXPECT_TRUE(watch->Statuses().isEmpty());
}

// The real notification path: a dbus-daemon of the test's own at a private
// address. Qt connects to the session bus once per process, so each of
// these tests runs in a process of its own (as ctest runs every test).
class LimitBusTest : public LimitWatchTest {
protected:
    void SetUp() override {
        if (QDBusSessionConnected())
            GTEST_SKIP() << "run in a process of its own: this one has a session bus already";
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
    }
    void TearDown() override {
        watch.reset();
        // A call's thread still waiting on the bus would meet Qt's bus
        // connection torn down at the process's end.
        EXPECT_TRUE(QTest::qWaitFor([] { return !DesktopNotificationPending(); }, 30000));
        for (QProcess* process : {&recorder, &daemon}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    static bool QDBusSessionConnected();
    // A bus at a private address, and the recording service on it.
    void StartBus(bool hang) {
        // A bus address takes no spaces: a folder of its own.
        const QString socket = busFolder.filePath("bus");
        daemon.start("dbus-daemon", {"--session", "--nofork", "--address=unix:path=" + socket});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000))
            << daemon.errorString().toStdString() << ' '
            << daemon.readAllStandardError().toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).toLocal8Bit());
        QStringList arguments{Recorded()};
        if (hang)
            arguments << "--hang";
        recorder.start(KZ_NOTIFICATION_RECORDER, arguments);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Recorded() + ".ready"); }, 10000));
    }
    QString Recorded() const { return folder.filePath("notified"); }
    QStringList RecordedLines() const {
        QFile file(Recorded());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Counts the calls and passes them to the real notifier.
    void CountCalls() {
        calls = replies = 0;
        real = watch->Notifier;
        watch->Notifier = [this](const QString& summary, const QString& body,
                                 std::function<void(bool)> done) {
            ++calls;
            real(summary, body, [this, done](bool shown) {
                ++replies;
                done(shown);
            });
        };
    }

    QTemporaryDir busFolder{"/tmp/kz-bus-XXXXXX"};
    QProcess daemon;
    QProcess recorder;
    TLimitWatch::TNotifier real;
    int calls = 0;
    int replies = 0;
};

bool LimitBusTest::QDBusSessionConnected() {
    return !qEnvironmentVariableIsEmpty("KZ_LIMIT_BUS_USED");
}

TEST_F(LimitBusTest, ARecordingServiceGetsEachWarningOnce) {
    ASSERT_NO_FATAL_FAILURE(StartBus(false));
    qputenv("KZ_LIMIT_BUS_USED", "1");
    LimitsFile::Write(LimitsPath(), {DayLimit(1000)});
    Start(true);
    CountCalls();
    Tick("eth0", 850);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies == 1; }, 10000));
    ASSERT_EQ(RecordedLines().size(), 1);
    EXPECT_TRUE(RecordedLines()[0].startsWith("Mobile: 80 % of the data limit used\t850 of "))
        << RecordedLines()[0].toStdString();
    EXPECT_TRUE(watch->Statuses()[0].UnshownWarning.isEmpty());
    Stop(true);
    Start(true);
    CountCalls();
    Tick("eth0", 10);
    EXPECT_EQ(calls, 0) << "warned again after a restart";
    Tick("eth0", 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies == 1; }, 10000));
    const QStringList lines = RecordedLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("Mobile: data limit reached (100 %)"))
        << lines[1].toStdString();
}

TEST_F(LimitBusTest, WithNoBusTheStatusesSayTheWarning) {
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            ("unix:path=" + busFolder.filePath("no-bus-here")).toLocal8Bit());
    qputenv("KZ_LIMIT_BUS_USED", "1");
    LimitsFile::Write(LimitsPath(), {DayLimit(1000)});
    Start(true);
    Tick("eth0", 900);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !watch->Statuses()[0].UnshownWarning.isEmpty(); }, 10000));
    EXPECT_EQ(watch->Statuses()[0].UnshownWarning, "Mobile: 80 % of the data limit used");
}

// A service that takes the call and never answers: the ticks go on as
// before, and once the wait is over the statuses say the warning.
TEST_F(LimitBusTest, AServiceThatNeverAnswersDelaysNoTick) {
    ASSERT_NO_FATAL_FAILURE(StartBus(true));
    qputenv("KZ_LIMIT_BUS_USED", "1");
    LimitsFile::Write(LimitsPath(), {DayLimit(1000)});
    Start(true);
    watch->NotifyTimeoutMs = 1000;
    QElapsedTimer timer;
    timer.start();
    Tick("eth0", 900);
    for (int i = 0; i < 5; ++i)
        Tick("eth0", 1);
    // A generous guard: a tick that waited for the bus would take the
    // whole timeout.
    EXPECT_LT(timer.elapsed(), 500);
    EXPECT_EQ(Used(), 905U);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RecordedLines().size() == 1; }, 10000))
        << "the call did not reach the service";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !watch->Statuses()[0].UnshownWarning.isEmpty(); }, 10000));
    EXPECT_EQ(watch->Statuses()[0].UnshownWarning, "Mobile: 80 % of the data limit used");
}

} // namespace
} // namespace kz
