// The history's database: what a flush writes and the queries read back,
// old buckets purged, and the ways the file can fail the meter.

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "HistoryFileFixture.h"
#include "TrafficHistory.h"
#include "ZoneTimes.h"

namespace kz {
namespace {

constexpr std::int64_t Day = 24 * 3600;

using test::Utc;

class TrafficHistoryTest : public test::HistoryFileFixture {
protected:
    std::unique_ptr<TTrafficHistory> Make(const QString& path = {}, const char* zone = "UTC") {
        return MakeHistory(path, zone);
    }
};

TEST_F(TrafficHistoryTest, DailyAndMonthlyTotalsIncludeWhatIsNotWrittenYet) {
    auto history = Make();
    ASSERT_TRUE(history->Open()) << history->Problem().toStdString();
    history->AddAt(now - Day, QStringLiteral("eth0"), 100, 10);
    ASSERT_TRUE(history->Flush());
    EXPECT_EQ(history->PendingBuckets(), 0U);
    history->AddAt(now, QStringLiteral("eth0"), 5, 1);
    history->AddAt(now, QStringLiteral("all"), 7, 2);
    EXPECT_EQ(history->PendingBuckets(), 2U);

    const QVector<THistoryTotal> days = history->DailyTotals(QStringLiteral("eth0"), 3);
    const QVector<THistoryTotal> expected = {
        {QDate(2026, 12, 10), 0, 0}, {QDate(2026, 12, 11), 100, 10}, {QDate(2026, 12, 12), 5, 1}};
    EXPECT_EQ(days, expected);
    const QVector<THistoryTotal> months = history->MonthlyTotals(QStringLiteral("eth0"), 2);
    const QVector<THistoryTotal> expectedMonths = {{QDate(2026, 11, 1), 0, 0},
                                                   {QDate(2026, 12, 1), 105, 11}};
    EXPECT_EQ(months, expectedMonths);
    EXPECT_EQ(history->Interfaces(), (QStringList{QStringLiteral("all"), QStringLiteral("eth0")}));
}

TEST_F(TrafficHistoryTest, FlushesAddToTheRowsAlreadyThereAndSurviveAReopen) {
    constexpr std::uint64_t big = 3ULL << 31; // beyond 32 bits
    {
        auto history = Make();
        ASSERT_TRUE(history->Open());
        for (int i = 0; i < 3; ++i) {
            history->AddAt(now + i, QStringLiteral("eth0"), big, 1);
            ASSERT_TRUE(history->Flush());
        }
        // Near the top of what the file can hold: exact up to 2^63 - 1, and
        // held there instead of wrapping.
        history->AddAt(now, QStringLiteral("huge"), TTrafficHistory::MaxCount - 2, 0);
        ASSERT_TRUE(history->Flush());
        history->AddAt(now, QStringLiteral("huge"), 1, 0);
        ASSERT_TRUE(history->Flush());
        EXPECT_EQ(history->DailyTotals(QStringLiteral("huge"), 1).back().Down,
                  TTrafficHistory::MaxCount - 1);
        history->AddAt(now, QStringLiteral("huge"), 5, 0);
        history->AddAt(now, QStringLiteral("huge"), 5, 0);
        EXPECT_EQ(history->DailyTotals(QStringLiteral("huge"), 1).back().Down,
                  TTrafficHistory::MaxCount);
        ASSERT_TRUE(history->Flush());
    }
    auto reopened = Make();
    ASSERT_TRUE(reopened->Open());
    EXPECT_EQ(reopened->DailyTotals(QStringLiteral("eth0"), 1).back(),
              (THistoryTotal{QDate(2026, 12, 12), 3 * big, 3}));
    EXPECT_EQ(reopened->DailyTotals(QStringLiteral("huge"), 1).back().Down,
              TTrafficHistory::MaxCount);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(TrafficHistoryTest, DaysAreLocalCalendarDays) {
    const struct {
        const char* zone;
        const char* lastOfDay;  // the last second of 11 December, local
        const char* firstOfDay; // the first of 12 December
        int hoursOf25October;
    } cases[] = {
        {"Asia/Kolkata", "2026-12-11T18:29:59Z", "2026-12-11T18:30:00Z", 24},
        {"Asia/Kathmandu", "2026-12-11T18:14:59Z", "2026-12-11T18:15:00Z", 24},
        {"Europe/Berlin", "2026-12-11T22:59:59Z", "2026-12-11T23:00:00Z", 25},
    };
    for (const auto& c : cases) {
        QTemporaryDir own;
        auto history = Make(own.path() + QStringLiteral("/h.sqlite"), c.zone);
        ASSERT_TRUE(history->Open()) << c.zone;
        history->AddAt(Utc(c.lastOfDay), QStringLiteral("eth0"), 1, 0);
        history->AddAt(Utc(c.firstOfDay), QStringLiteral("eth0"), 0, 1);
        // One byte every ten minutes of 25 October: 6 per hour of that day.
        const THourBucket::TRange october =
            THourBucket::DayRange(QDate(2026, 10, 25), QTimeZone(QByteArray(c.zone)));
        for (std::int64_t t = october.Start; t < october.End; t += 600)
            history->AddAt(t, QStringLiteral("eth1"), 1, 0);
        ASSERT_TRUE(history->Flush());
        const auto days = history->DailyTotals(QStringLiteral("eth0"), 2);
        EXPECT_EQ(days[0], (THistoryTotal{QDate(2026, 12, 11), 1, 0})) << c.zone;
        EXPECT_EQ(days[1], (THistoryTotal{QDate(2026, 12, 12), 0, 1})) << c.zone;
        const auto months = history->MonthlyTotals(QStringLiteral("eth1"), 3);
        EXPECT_EQ(months[0], (THistoryTotal{QDate(2026, 10, 1), 6ULL * c.hoursOf25October, 0}))
            << c.zone;
    }
}

TEST_F(TrafficHistoryTest, BucketsOlderThan400DaysAreDeletedAtOpen) {
    {
        auto history = Make();
        ASSERT_TRUE(history->Open());
        // Two hours more and one hour less than 400 days before now.
        history->AddAt(now - 400 * Day - 2 * 3600, QStringLiteral("old"), 1, 0);
        history->AddAt(now - 400 * Day + 3600, QStringLiteral("young"), 2, 0);
        ASSERT_TRUE(history->Flush());
        EXPECT_EQ(history->DailyTotals(QStringLiteral("old"), 401).front().Down, 1U);
    }
    auto reopened = Make();
    ASSERT_TRUE(reopened->Open());
    const auto old = reopened->DailyTotals(QStringLiteral("old"), 401);
    ASSERT_EQ(old.size(), 401);
    EXPECT_EQ(old.front(), (THistoryTotal{QDate(2026, 12, 12).addDays(-400), 0, 0}));
    EXPECT_EQ(reopened->DailyTotals(QStringLiteral("young"), 401).front().Down, 2U);
}

// Counts the commits of every connection SQLite opens while it lives, through
// SQLite's own commit hook. The test program links SQLite's library, so the
// library the history loads by name is this one, and stays loaded.
class CommitCounter {
public:
    CommitCounter() {
        current = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
    }
    ~CommitCounter() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install));
        current = nullptr;
    }
    CommitCounter(const CommitCounter&) = delete;
    CommitCounter& operator=(const CommitCounter&) = delete;
    int Commits() const { return commits; }

private:
    static int Install(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_commit_hook(db, &Count, nullptr);
        return SQLITE_OK;
    }
    static int Count(void*) {
        if (current)
            ++current->commits;
        return 0;
    }
    static inline CommitCounter* current = nullptr;
    int commits = 0;
};

TEST_F(TrafficHistoryTest, AFlushIsOneTransaction) {
    auto history = Make();
    ASSERT_TRUE(history->Open());
    CommitCounter counter;
    for (int hour = 0; hour < 30; ++hour)
        for (const char* name : {"all", "eth0", "wlan0"})
            history->AddAt(now - hour * 3600, QString::fromLatin1(name), 10, 1);
    ASSERT_TRUE(history->Flush());
    EXPECT_EQ(counter.Commits(), 1);
    ASSERT_TRUE(history->Flush()); // nothing pending: no write at all
    EXPECT_EQ(counter.Commits(), 1);
    history->AddAt(now, QStringLiteral("eth1"), 1, 1);
    ASSERT_TRUE(history->Flush());
    EXPECT_EQ(counter.Commits(), 2);
}

TEST_F(TrafficHistoryTest, AFolderThatCannotHoldTheFileKeepsTheHistoryInMemory) {
    // A file where the folder should be stops every user, root included.
    const QString blocker = folder.path() + QStringLiteral("/data");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& path : {blocker + QStringLiteral("/history.sqlite"),
                                folder.path() + QStringLiteral("/missing/history.sqlite")}) {
        messages.clear();
        auto history = Make(path);
        EXPECT_FALSE(history->Open());
        EXPECT_FALSE(history->OnDisk());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("kept in memory")));
        history->AddAt(now, QStringLiteral("eth0"), 4, 2);
        EXPECT_FALSE(history->Flush()); // tried again: still nowhere to write
        EXPECT_EQ(history->DailyTotals(QStringLiteral("eth0"), 1).back(),
                  (THistoryTotal{QDate(2026, 12, 12), 4, 2}));
        EXPECT_EQ(messages.size(), 1);
    }
}

TEST_F(TrafficHistoryTest, ADamagedFileIsMovedAsideOnceAndANewOneStarted) {
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"not a database", QByteArray("this is no database\n").repeated(300)},
        {"a header over garbage", QByteArray("SQLite format 3", 16) +
                                      QByteArray("\x10\x00\x01\x01", 4) + QByteArray(8192, '\xA5')},
    };
    for (const auto& c : cases) {
        for (const QString& name : CorruptFiles())
            QFile::remove(folder.filePath(name));
        QFile::remove(DatabasePath());
        messages.clear();
        {
            QFile file(DatabasePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        {
            auto history = Make();
            ASSERT_TRUE(history->Open()) << c.what;
            ASSERT_EQ(CorruptFiles().size(), 1) << c.what;
            const QString aside = folder.filePath(CorruptFiles()[0]);
            QFile moved(aside);
            ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
            EXPECT_EQ(moved.readAll(), c.content) << c.what;
            ASSERT_EQ(messages.size(), 1) << c.what;
            EXPECT_TRUE(messages[0].contains(QStringLiteral("damaged")) &&
                        messages[0].contains(aside))
                << messages[0].toStdString();
            history->AddAt(now, QStringLiteral("eth0"), 9, 3);
            ASSERT_TRUE(history->Flush()) << c.what;
        }
        // The new file is sound: opened again without a word, nothing moved.
        auto reopened = Make();
        ASSERT_TRUE(reopened->Open()) << c.what;
        EXPECT_EQ(reopened->DailyTotals(QStringLiteral("eth0"), 1).back(),
                  (THistoryTotal{QDate(2026, 12, 12), 9, 3}))
            << c.what;
        EXPECT_EQ(CorruptFiles().size(), 1) << c.what;
        EXPECT_EQ(messages.size(), 1) << c.what;
    }
}

TEST_F(TrafficHistoryTest, AWriteLockHeldElsewhereDelaysTheFlushAndLosesNothing) {
    auto history = Make();
    ASSERT_TRUE(history->Open());
    history->AddAt(now, QStringLiteral("eth0"), 1, 1);
    ASSERT_TRUE(history->Flush());

    const QString other = QStringLiteral("history-test-other");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
        db.setDatabaseName(DatabasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery lock(db);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(lock.exec(QStringLiteral("UPDATE buckets SET down = down + 100")));

        history->AddAt(now, QStringLiteral("eth0"), 10, 0);
        EXPECT_FALSE(history->Flush());
        EXPECT_EQ(history->PendingBuckets(), 1U);
        history->AddAt(now, QStringLiteral("eth0"), 20, 0);
        EXPECT_FALSE(history->Flush());
        ASSERT_EQ(messages.size(), 1); // said once, not at every try
        EXPECT_TRUE(messages[0].contains(QStringLiteral("tries again")))
            << messages[0].toStdString();
        // The reader still sees what is on disk plus what waits.
        EXPECT_EQ(history->DailyTotals(QStringLiteral("eth0"), 1).back().Down, 31U);

        ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
    }
    QSqlDatabase::removeDatabase(other);
    EXPECT_TRUE(history->Flush());
    EXPECT_EQ(history->PendingBuckets(), 0U);
    EXPECT_EQ(history->DailyTotals(QStringLiteral("eth0"), 1).back().Down, 131U);
}

TEST_F(TrafficHistoryTest, AnotherProcessHoldingTheWriteLockDelaysTheFlush) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    auto history = Make();
    ASSERT_TRUE(history->Open());
    history->AddAt(now, QStringLiteral("eth0"), 1, 0);
    ASSERT_TRUE(history->Flush());

    // Takes the write lock, says so, and holds it until its input ends.
    QProcess other;
    other.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
db.execute("UPDATE buckets SET down = down + 100")
print("locked", flush=True)
sys.stdin.read()
db.execute("COMMIT")
)"),
                         DatabasePath()});
    ASSERT_TRUE(other.waitForReadyRead(10000)) << other.readAllStandardError().toStdString();
    ASSERT_EQ(other.readLine().trimmed(), QByteArray("locked"));

    history->AddAt(now, QStringLiteral("eth0"), 10, 0);
    EXPECT_FALSE(history->Flush());
    EXPECT_EQ(history->PendingBuckets(), 1U);
    EXPECT_EQ(messages.size(), 1);

    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_TRUE(history->Flush());
    EXPECT_EQ(history->DailyTotals(QStringLiteral("eth0"), 1).back().Down, 111U);
}

TEST_F(TrafficHistoryTest, AReaderChangesNothing) {
    auto reader = std::make_unique<TTrafficHistory>(
        DatabasePath(), TTrafficHistory::TMode::ReadOnly, QTimeZone(QByteArray("UTC")));
    EXPECT_FALSE(reader->Open());
    EXPECT_FALSE(QFile::exists(DatabasePath()));
    EXPECT_TRUE(reader->Problem().contains(DatabasePath()));

    auto writer = Make();
    ASSERT_TRUE(writer->Open());
    writer->AddAt(now, QStringLiteral("eth0"), 3, 4);
    ASSERT_TRUE(writer->Flush());
    reader->Clock = [this] { return now; };
    ASSERT_TRUE(reader->Open()) << reader->Problem().toStdString();
    EXPECT_EQ(reader->DailyTotals(QStringLiteral("eth0"), 1).back(),
              (THistoryTotal{QDate(2026, 12, 12), 3, 4}));
}

// The meter runs across the end of an hour, a day, a month and a clock
// change: each tick's bytes go to the hour and day it happened in, and
// "today" follows the clock, whether or not a flush comes between.
TEST_F(TrafficHistoryTest, TheDayRollsOverWhileTheMeterRuns) {
    const struct {
        const char* zone;
        const char* before; // a tick before the change, UTC
        const char* after;  // the next tick
        QDate dayBefore;
        QDate dayAfter;
    } cases[] = {
        {"UTC", "2026-12-12T23:59:59Z", "2026-12-13T00:00:00Z", QDate(2026, 12, 12),
         QDate(2026, 12, 13)},
        {"UTC", "2026-12-12T10:59:59Z", "2026-12-12T11:00:00Z", QDate(2026, 12, 12),
         QDate(2026, 12, 12)},
        {"Asia/Kolkata", "2026-12-11T18:29:59Z", "2026-12-11T18:30:00Z", QDate(2026, 12, 11),
         QDate(2026, 12, 12)},
        {"Europe/Berlin", "2026-11-30T22:59:59Z", "2026-11-30T23:00:00Z", QDate(2026, 11, 30),
         QDate(2026, 12, 1)},
        // Clocks go back at 03:00 local: the hour repeats, the day goes on.
        {"Europe/Berlin", "2026-10-25T00:59:59Z", "2026-10-25T01:00:00Z", QDate(2026, 10, 25),
         QDate(2026, 10, 25)},
        // A jump of a few ticks (a suspended machine wakes up).
        {"America/New_York", "2026-12-13T04:59:30Z", "2026-12-13T05:00:40Z", QDate(2026, 12, 12),
         QDate(2026, 12, 13)},
    };
    for (const bool flushBetween : {false, true}) {
        for (const auto& c : cases) {
            QTemporaryDir own;
            auto history = Make(own.path() + QStringLiteral("/h.sqlite"), c.zone);
            const std::string what =
                std::string(c.zone) + " " + c.after + (flushBetween ? " flushed between" : "");
            now = Utc(c.before) - 1;
            ASSERT_TRUE(history->Open()) << what;
            history->Add(QStringLiteral("eth0"), 1, 0);
            now = Utc(c.before);
            history->Add(QStringLiteral("eth0"), 2, 0);
            // The tray asks for today at every tick.
            EXPECT_EQ(history->DailyTotals(QStringLiteral("eth0"), 1).back(),
                      (THistoryTotal{c.dayBefore, 3, 0}))
                << what;
            if (flushBetween) {
                ASSERT_TRUE(history->Flush()) << what;
            }
            now = Utc(c.after);
            history->Add(QStringLiteral("eth0"), 40, 0);
            history->Add(QStringLiteral("eth0"), 0, 500);
            const bool sameDay = c.dayBefore == c.dayAfter;
            const auto today = history->DailyTotals(QStringLiteral("eth0"), 2);
            ASSERT_EQ(today.size(), 2) << what;
            EXPECT_EQ(today[1], (THistoryTotal{c.dayAfter, sameDay ? 43U : 40U, 500})) << what;
            if (!sameDay) {
                EXPECT_EQ(today[0], (THistoryTotal{c.dayBefore, 3, 0})) << what;
            }
            ASSERT_TRUE(history->Flush()) << what;
            // In the file, the two ticks lie in two hours.
            const QString name = QStringLiteral("rollover-%1").arg(flushBetween);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(own.path() + QStringLiteral("/h.sqlite"));
                ASSERT_TRUE(db.open());
                QSqlQuery query(db);
                ASSERT_TRUE(query.exec(QStringLiteral("SELECT hour, down, up FROM buckets "
                                                      "ORDER BY hour")));
                ASSERT_TRUE(query.next()) << what;
                EXPECT_LE(query.value(0).toLongLong(), Utc(c.before)) << what;
                EXPECT_EQ(query.value(1).toLongLong(), 3) << what;
                ASSERT_TRUE(query.next()) << what;
                EXPECT_GT(query.value(0).toLongLong(), Utc(c.before)) << what;
                EXPECT_LE(query.value(0).toLongLong(), Utc(c.after)) << what;
                EXPECT_EQ(query.value(1).toLongLong(), 40) << what;
                EXPECT_EQ(query.value(2).toLongLong(), 500) << what;
                EXPECT_FALSE(query.next()) << what;
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
}

// A write that fails part of the way (here a trigger another program put
// in refuses one row) is rolled back whole: nothing of it is in the file,
// every bucket is kept, and the next write puts each in once.
TEST_F(TrafficHistoryTest, AWriteThatFailsIsRolledBackAndWrittenOnceLater) {
    const struct {
        const char* what;
        const char* refused; // the interface whose row fails
    } cases[] = {
        {"the first row refused", "a-first"},
        {"a row after new interfaces refused", "zz-last"},
    };
    for (const auto& c : cases) {
        QTemporaryDir own;
        const QString path = own.path() + QStringLiteral("/h.sqlite");
        auto history = Make(path);
        ASSERT_TRUE(history->Open());
        history->Add(QStringLiteral("eth0"), 1, 1);
        ASSERT_TRUE(history->Flush());
        const QString other = QStringLiteral("refuser");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(
                QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON buckets WHEN NEW.down = 666"
                               " BEGIN SELECT RAISE(ABORT, 'refused by a test'); END")));
            // New names on both sides of the refused one, and one already there.
            history->Add(QStringLiteral("eth0"), 10, 0);
            history->Add(QStringLiteral("b-new"), 20, 0);
            history->Add(QString::fromLatin1(c.refused), 666, 0);
            history->Add(QStringLiteral("y-new"), 30, 0);
            EXPECT_FALSE(history->Flush()) << c.what;
            EXPECT_EQ(history->PendingBuckets(), 4U) << c.what;
            ASSERT_EQ(messages.size(), 1) << c.what;
            EXPECT_TRUE(messages.back().contains(QStringLiteral("refused by a test")))
                << messages.back().toStdString();
            EXPECT_FALSE(history->Flush()) << c.what; // refused again, said once
            EXPECT_EQ(messages.size(), 1) << c.what;
            ASSERT_TRUE(query.exec(QStringLiteral("DROP TRIGGER refuse")));
        }
        QSqlDatabase::removeDatabase(other);
        ASSERT_TRUE(history->Flush()) << c.what;
        EXPECT_EQ(history->PendingBuckets(), 0U) << c.what;
        history.reset();
        // Read from the file alone: each bucket once.
        auto reopened = Make(path);
        ASSERT_TRUE(reopened->Open());
        const struct {
            const char* name;
            std::uint64_t down;
        } expected[] = {{"eth0", 11}, {"b-new", 20}, {c.refused, 666}, {"y-new", 30}};
        for (const auto& e : expected)
            EXPECT_EQ(reopened->DailyTotals(QString::fromLatin1(e.name), 1).back().Down, e.down)
                << c.what << ": " << e.name;
        messages.clear();
    }
}

// Old buckets go a batch at a time, at the open and then at each write,
// however many there are; the young ones stay; a new file gives the freed
// pages back.
TEST_F(TrafficHistoryTest, OldBucketsArePurgedInBatches) {
    const int old = TTrafficHistory::PurgeBatchRows * 2 + 10;
    {
        auto history = Make();
        ASSERT_TRUE(history->Open());
        for (int i = 0; i < old; ++i)
            history->AddAt(now - 401 * Day - (i / 8) * 3600, QStringLiteral("if%1").arg(i % 8), 1,
                           0);
        history->AddAt(now - 399 * Day, QStringLiteral("young"), 5, 0);
        ASSERT_TRUE(history->Flush());
    }
    const QString other = QStringLiteral("counter");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
    db.setDatabaseName(DatabasePath());
    ASSERT_TRUE(db.open());
    const auto count = [&](const QString& statement) {
        QSqlQuery query(db);
        return query.exec(statement) && query.next() ? query.value(0).toLongLong() : -1;
    };
    EXPECT_EQ(count(QStringLiteral("PRAGMA auto_vacuum")), 1); // full
    const QString rows = QStringLiteral("SELECT count(*) FROM buckets");
    EXPECT_EQ(count(rows), old + 1);
    auto history = Make();
    ASSERT_TRUE(history->Open());
    EXPECT_EQ(count(rows), old + 1 - TTrafficHistory::PurgeBatchRows);
    history->Add(QStringLiteral("eth0"), 1, 0);
    ASSERT_TRUE(history->Flush());
    EXPECT_EQ(count(rows), old + 2 - 2 * TTrafficHistory::PurgeBatchRows);
    ASSERT_TRUE(history->Flush()); // nothing to write: the last batch still goes
    EXPECT_EQ(count(rows), 2);
    EXPECT_EQ(count(QStringLiteral("PRAGMA freelist_count")), 0);
    EXPECT_EQ(history->DailyTotals(QStringLiteral("young"), 400).front().Down, 5U);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(other);
}

// Damage past the first page: a small file shows it at the open (the full
// check), a large one (no full check, so that the start does not read it
// all) at its first write. Either way it is moved aside once and the
// buckets go to a new file.
TEST_F(TrafficHistoryTest, DamageDeepInTheFileIsMovedAsideAtTheOpenOrTheFirstWrite) {
    const struct {
        const char* what;
        qint64 fullCheckUpTo;
        bool opens; // found only when written
    } cases[] = {
        {"a small file", TTrafficHistory(QString()).FullCheckUpToBytes, false},
        {"a large file", 0, true},
    };
    for (const auto& c : cases) {
        QTemporaryDir own;
        const QString path = own.path() + QStringLiteral("/history.sqlite");
        messages.clear();
        {
            auto history = Make(path);
            ASSERT_TRUE(history->Open());
            for (int i = 0; i < 200; ++i)
                history->AddAt(now - i * 3600, QStringLiteral("if%1").arg(i % 20), 1, 0);
            ASSERT_TRUE(history->Flush());
        }
        {
            // Every page but the first (the header and the schema) overwritten.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_GT(file.size(), 3 * 4096);
            file.seek(4096);
            file.write(QByteArray(file.size() - 4096, '\xA5'));
        }
        auto history = Make(path);
        history->FullCheckUpToBytes = c.fullCheckUpTo;
        ASSERT_TRUE(history->Open()) << c.what;
        const auto aside = [&] {
            return QDir(own.path())
                .entryList({QStringLiteral("history.sqlite.corrupt-*")}, QDir::Files);
        };
        EXPECT_EQ(aside().size(), c.opens ? 0 : 1) << c.what;
        history->Add(QStringLiteral("eth0"), 12, 3);
        EXPECT_TRUE(history->Flush()) << c.what;
        EXPECT_EQ(aside().size(), 1) << c.what;
        ASSERT_EQ(messages.size(), 1) << c.what << ": " << messages.join('\n').toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("damaged"))) << messages[0].toStdString();
        history.reset();
        auto reopened = Make(path);
        ASSERT_TRUE(reopened->Open()) << c.what;
        EXPECT_EQ(reopened->DailyTotals(QStringLiteral("eth0"), 1).back(),
                  (THistoryTotal{QDate(2026, 12, 12), 12, 3}))
            << c.what;
        EXPECT_EQ(messages.size(), 1) << c.what;
    }
}

} // namespace
} // namespace kz
