// The history's file when something else has it: another connection's lock
// at the start and during writes, a file of another schema, a link or a
// pipe at its name, and a reader beside a running meter.

#include <chrono>
#include <functional>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HistoryFileFixture.h"
#include "OtherConnection.h"
#include "TrafficHistory.h"
#include "ZoneTimes.h"

namespace kz {
namespace {

using test::Utc;

class TrafficHistoryFileTest : public test::HistoryFileFixture {
protected:
    // The meter's history on the test's file at the scripted time, with its
    // own (short) wait for locks.
    std::unique_ptr<TTrafficHistory> Make() { return MakeHistory(); }
    std::unique_ptr<TTrafficHistory> MakeReader() {
        auto reader = std::make_unique<TTrafficHistory>(
            DatabasePath(), TTrafficHistory::TMode::ReadOnly, QTimeZone(QByteArray("UTC")));
        reader->Clock = [this] { return now; };
        return reader;
    }
    // A history with eth0's 7 bytes down today, closed.
    void WriteGoodHistory() {
        auto history = Make();
        ASSERT_TRUE(history->Open());
        history->Add(QStringLiteral("eth0"), 7, 1);
        ASSERT_TRUE(history->Flush());
    }
    QStringList Names() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    }
    std::uint64_t TodayDown(const TTrafficHistory& history, const char* name = "eth0") const {
        return history.DailyTotals(QString::fromLatin1(name), 1).back().Down;
    }
};

// Locked at the start: the run is kept in memory, each flush tries again
// without holding up the caller, and once the lock goes all of it is
// written, once.
TEST_F(TrafficHistoryFileTest, ALockAtTheStartIsTriedAgainAndTheRunWrittenWhenItGoes) {
    const struct {
        const char* what;
        bool existing; // a history of ours there already (7 bytes of eth0)
        QStringList lock;
    } cases[] = {
        // Reads and writes both refused.
        {"an exclusive lock on a history",
         true,
         {QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"), QStringLiteral("BEGIN EXCLUSIVE"),
          QStringLiteral("SELECT count(*) FROM buckets")}},
        // The file reads, but its tables cannot be made.
        {"a write lock on a new file",
         false,
         {QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("CREATE TABLE holder (x)")}},
        // The file reads and is ours, but the version cannot be set.
        {"a write lock on an earlier release's file",
         true,
         {QStringLiteral("PRAGMA user_version = 0"), QStringLiteral("BEGIN IMMEDIATE"),
          QStringLiteral("UPDATE buckets SET down = down")}},
    };
    for (const auto& c : cases) {
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        messages.clear();
        if (c.existing)
            WriteGoodHistory();
        std::uint64_t before = c.existing ? 7 : 0;
        auto history = Make();
        {
            OtherConnection other(DatabasePath());
            ASSERT_TRUE(other.opened) << c.what;
            ASSERT_EQ(other.Run(c.lock), QString()) << c.what;
            EXPECT_FALSE(history->Open()) << c.what;
            ASSERT_EQ(messages.size(), 1) << c.what;
            EXPECT_TRUE(messages[0].contains(QStringLiteral("database is locked")))
                << c.what << ": " << messages[0].toStdString();
            for (int minute = 0; minute < 3; ++minute) {
                history->Add(QStringLiteral("eth0"), 100, 0);
                QElapsedTimer timer;
                timer.start();
                EXPECT_FALSE(history->Flush()) << c.what;
                // A generous guard: the meter's window waits for nothing.
                EXPECT_LT(timer.elapsed(), 100) << c.what;
            }
            EXPECT_EQ(messages.size(), 1) << c.what << ": said once, not at every try";
            EXPECT_EQ(TodayDown(*history), 300U) << c.what << ": the run is kept in memory";
            EXPECT_TRUE(CorruptFiles().isEmpty()) << c.what;
        }
        // The lock is gone: the next flush opens the file and writes the run.
        EXPECT_TRUE(history->Flush()) << c.what;
        EXPECT_TRUE(history->OnDisk()) << c.what;
        EXPECT_EQ(history->PendingBuckets(), 0U) << c.what;
        EXPECT_TRUE(history->Flush()) << c.what;
        history.reset();
        auto reopened = Make();
        ASSERT_TRUE(reopened->Open()) << c.what;
        EXPECT_EQ(TodayDown(*reopened), before + 300) << c.what;
        EXPECT_EQ(messages.size(), 1) << c.what;
    }
}

// A lock that lasts: the minute's write gives up at once and keeps the
// buckets; the last write, at the end, waits a bounded time and no more;
// the reason given is SQLite's own.
TEST_F(TrafficHistoryFileTest, AWriteUnderALockReturnsQuicklyAndSaysWhy) {
    WriteGoodHistory();
    auto history = Make();
    ASSERT_TRUE(history->Open());
    OtherConnection other(DatabasePath());
    ASSERT_EQ(other.Run({QStringLiteral("BEGIN IMMEDIATE"),
                         QStringLiteral("UPDATE buckets SET down = down + 100")}),
              QString());
    // A name new to the file: its row is the first statement to fail.
    history->Add(QStringLiteral("wlan0"), 5, 5);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(history->Flush());
    EXPECT_LT(timer.elapsed(), 100);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("database is locked")))
        << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(QStringLiteral("unknown error")));
    timer.restart();
    EXPECT_FALSE(history->FlushAtExit());
    EXPECT_GE(timer.elapsed(), history->ExitWaitMs / 2);
    EXPECT_LT(timer.elapsed(), history->ExitWaitMs + 1000);
    EXPECT_EQ(history->PendingBuckets(), 1U);
    ASSERT_EQ(other.Run({QStringLiteral("COMMIT")}), QString());
    EXPECT_TRUE(history->FlushAtExit());
    EXPECT_EQ(TodayDown(*history, "wlan0"), 5U);
}

// Files that SQLite opens but that are not a history of ours: each moved
// aside with a word, and a new history started that works.
TEST_F(TrafficHistoryFileTest, AFileOfAnotherSchemaIsMovedAsideAndANewOneStarted) {
    const QString interfaces = QStringLiteral(
        "CREATE TABLE interfaces (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    const QString buckets =
        QStringLiteral("CREATE TABLE buckets (hour INTEGER NOT NULL, interface INTEGER NOT NULL,"
                       " down INTEGER NOT NULL, up INTEGER NOT NULL, PRIMARY KEY (hour, "
                       "interface)) WITHOUT ROWID");
    const struct {
        const char* what;
        QStringList statements;
    } cases[] = {
        {"other columns",
         {interfaces,
          QStringLiteral("CREATE TABLE buckets (hour INTEGER, name TEXT, bytes INTEGER)")}},
        {"no key",
         {interfaces,
          QStringLiteral("CREATE TABLE buckets (hour INTEGER NOT NULL, interface INTEGER "
                         "NOT NULL, down INTEGER NOT NULL, up INTEGER NOT NULL)")}},
        {"a view in place of the table",
         {interfaces, QStringLiteral("CREATE TABLE raw (hour, interface, down, up)"),
          QStringLiteral("CREATE VIEW buckets AS SELECT * FROM raw")}},
        {"a trigger that refuses every row",
         {interfaces, buckets,
          QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON buckets BEGIN"
                         " SELECT RAISE(ABORT, 'no'); END")}},
        {"another program's tables", {QStringLiteral("CREATE TABLE notes (id, text)")}},
        {"a later schema version",
         {interfaces, buckets, QStringLiteral("PRAGMA user_version = 7")}},
        {"this version with a table missing",
         {interfaces,
          QStringLiteral("PRAGMA user_version = %1").arg(TTrafficHistory::SchemaVersion)}},
        {"this version with its first version's tables only",
         {interfaces, buckets,
          QStringLiteral("PRAGMA user_version = %1").arg(TTrafficHistory::SchemaVersion)}},
        {"the first version with a table missing",
         {interfaces, QStringLiteral("PRAGMA user_version = 1")}},
        {"an index of its own",
         {interfaces, buckets, QStringLiteral("CREATE INDEX byup ON buckets (up)")}},
    };
    for (const auto& c : cases) {
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        messages.clear();
        {
            OtherConnection other(DatabasePath());
            ASSERT_EQ(other.Run(c.statements), QString()) << c.what;
        }
        QFile original(DatabasePath());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray content = original.readAll();
        original.close();
        {
            auto history = Make();
            ASSERT_TRUE(history->Open()) << c.what << ": " << history->Problem().toStdString();
            ASSERT_EQ(CorruptFiles().size(), 1) << c.what;
            const QString aside = folder.filePath(CorruptFiles()[0]);
            QFile moved(aside);
            ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
            EXPECT_EQ(moved.readAll(), content) << c.what << ": moved, not changed";
            ASSERT_EQ(messages.size(), 1) << c.what;
            EXPECT_TRUE(messages[0].contains(QStringLiteral("not a traffic history")) &&
                        messages[0].contains(aside))
                << c.what << ": " << messages[0].toStdString();
            history->Add(QStringLiteral("eth0"), 9, 3);
            ASSERT_TRUE(history->Flush()) << c.what;
        }
        auto reopened = Make();
        ASSERT_TRUE(reopened->Open()) << c.what;
        EXPECT_EQ(TodayDown(*reopened), 9U) << c.what;
        EXPECT_EQ(CorruptFiles().size(), 1) << c.what;
        EXPECT_EQ(messages.size(), 1) << c.what;
    }
}

// Files that are ours are kept as they are, whoever wrote them: the
// version is set on an earlier release's file.
TEST_F(TrafficHistoryFileTest, FilesOfOursAreKept) {
    // The tables as the release before the version wrote them.
    const QStringList earlier = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS interfaces ("
                       " id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS buckets ("
                       " hour INTEGER NOT NULL, interface INTEGER NOT NULL,"
                       " down INTEGER NOT NULL, up INTEGER NOT NULL,"
                       " PRIMARY KEY (hour, interface)) WITHOUT ROWID"),
        QStringLiteral("PRAGMA journal_mode = WAL"),
        QStringLiteral("INSERT INTO interfaces (name) VALUES ('eth0')"),
        QStringLiteral("INSERT INTO buckets VALUES (%1, 1, 40, 4)")
            .arg(Utc("2026-12-12T12:00:00Z")),
    };
    const struct {
        const char* what;
        QStringList statements;
        std::uint64_t eth0;
    } cases[] = {
        {"an empty file", {}, 0},
        {"an earlier release's history", earlier, 40},
        {"an earlier release's history, analysed by hand",
         earlier + QStringList{QStringLiteral("ANALYZE")}, 40},
        {"an earlier release's first table only", {earlier[0]}, 0},
    };
    for (const auto& c : cases) {
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        messages.clear();
        {
            QFile empty(DatabasePath());
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        {
            OtherConnection other(DatabasePath());
            ASSERT_EQ(other.Run(c.statements), QString()) << c.what;
        }
        {
            auto history = Make();
            ASSERT_TRUE(history->Open()) << c.what << ": " << history->Problem().toStdString();
            EXPECT_EQ(TodayDown(*history), c.eth0) << c.what;
            history->Add(QStringLiteral("eth0"), 2, 0);
            ASSERT_TRUE(history->Flush()) << c.what;
        }
        EXPECT_TRUE(CorruptFiles().isEmpty()) << c.what;
        EXPECT_TRUE(messages.isEmpty()) << c.what << ": " << messages.join('\n').toStdString();
        OtherConnection other(DatabasePath());
        EXPECT_EQ(other.Value(QStringLiteral("PRAGMA user_version")),
                  TTrafficHistory::SchemaVersion)
            << c.what;
        auto reopened = Make();
        ASSERT_TRUE(reopened->Open()) << c.what;
        EXPECT_EQ(TodayDown(*reopened), c.eth0 + 2) << c.what;
        EXPECT_TRUE(messages.isEmpty()) << c.what;
    }
}

// What may lie at the history's name, or at its log's, that is not a
// regular file: the meter leaves it as it is and keeps the run in memory;
// a reader says why and waits for nothing (a pipe would block its open).
enum class TKind { Link, Pipe, Folder };

TEST_F(TrafficHistoryFileTest, ALinkOrAPipeAtTheNameIsLeftAlone) {
    const QString target = folder.path() + QStringLiteral("/target.sqlite");
    const struct {
        const char* what;
        QString name; // what is made there
        TKind kind;
        bool targetIsHistory;
    } cases[] = {
        {"a link to a history", DatabasePath(), TKind::Link, true},
        {"a link to nothing", DatabasePath(), TKind::Link, false},
        {"a named pipe", DatabasePath(), TKind::Pipe, false},
        {"a folder", DatabasePath(), TKind::Folder, false},
        {"a link at the log's name", DatabasePath() + QStringLiteral("-wal"), TKind::Link, false},
    };
    for (const auto& c : cases) {
        for (const QString& name : Names())
            if (const QFileInfo info(folder.filePath(name)); info.isDir() && !info.isSymLink())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        messages.clear();
        if (c.targetIsHistory || c.name != DatabasePath())
            WriteGoodHistory(); // 7 bytes of eth0
        if (c.targetIsHistory) {
            ASSERT_TRUE(QFile::rename(DatabasePath(), target));
        }
        const QByteArray native = QFile::encodeName(c.name);
        switch (c.kind) {
        case TKind::Link:
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
            break;
        case TKind::Pipe:
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            break;
        case TKind::Folder:
            ASSERT_TRUE(QDir().mkdir(c.name));
            break;
        }
        const QStringList before = Names();
        QByteArray targetBefore;
        if (QFile t(target); t.open(QIODevice::ReadOnly))
            targetBefore = t.readAll();

        {
            auto history = Make();
            EXPECT_FALSE(history->Open()) << c.what;
            ASSERT_EQ(messages.size(), 1) << c.what;
            EXPECT_TRUE(messages[0].contains(QStringLiteral("left alone")) &&
                        messages[0].contains(c.name))
                << c.what << ": " << messages[0].toStdString();
            history->Add(QStringLiteral("eth0"), 5, 0);
            EXPECT_FALSE(history->Flush()) << c.what; // tried again, still not a file
            EXPECT_FALSE(history->FlushAtExit()) << c.what;
            EXPECT_EQ(TodayDown(*history), 5U) << c.what << ": kept in memory";
            EXPECT_EQ(messages.size(), 1) << c.what;
        }
        // A reader says why, at once.
        {
            // Should the open block on the pipe after all, a writer opening
            // it ends the wait (and the guard below fails).
            std::atomic<bool> done{false};
            std::thread unblock([&] {
                for (int i = 0; i < 50 && !done; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!done && c.kind == TKind::Pipe) {
                    const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                }
            });
            QElapsedTimer timer;
            timer.start();
            auto reader = MakeReader();
            EXPECT_FALSE(reader->Open()) << c.what;
            done = true;
            unblock.join();
            EXPECT_LT(timer.elapsed(), 2000) << c.what;
            EXPECT_TRUE(reader->Problem().contains(QStringLiteral("not a regular file")))
                << c.what << ": " << reader->Problem().toStdString();
        }
        EXPECT_EQ(Names(), before) << c.what << ": nothing made, moved or replaced";
        EXPECT_EQ(QFileInfo(c.name).isSymLink(), c.kind == TKind::Link) << c.what;
        if (QFile t(target); t.open(QIODevice::ReadOnly))
            EXPECT_EQ(t.readAll(), targetBefore) << c.what << ": the link's target unchanged";
        else
            EXPECT_TRUE(targetBefore.isEmpty()) << c.what;
    }
}

// A reader creates nothing beside the file: not when the meter is closed
// (no log there), and not while it runs (its log is read with the file,
// so that the minutes not yet copied into the file are seen too).
TEST_F(TrafficHistoryFileTest, AReaderLeavesNoFilesAndSeesWhatARunningMeterWrote) {
    const struct {
        const char* what;
        bool meterRunning;
    } cases[] = {
        {"the meter closed", false},
        {"the meter running", true},
    };
    for (const auto& c : cases) {
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        WriteGoodHistory(); // 7 bytes, the meter closed
        std::unique_ptr<TTrafficHistory> meter;
        if (c.meterRunning) {
            meter = Make();
            ASSERT_TRUE(meter->Open());
            meter->Add(QStringLiteral("eth0"), 30, 0);
            ASSERT_TRUE(meter->Flush()); // in its log, not yet in the file
        }
        const QStringList before = Names();
        EXPECT_EQ(before.contains(QStringLiteral("history.sqlite-wal")), c.meterRunning) << c.what;
        {
            auto reader = MakeReader();
            ASSERT_TRUE(reader->Open()) << c.what << ": " << reader->Problem().toStdString();
            EXPECT_EQ(TodayDown(*reader), c.meterRunning ? 37U : 7U) << c.what;
            EXPECT_EQ(reader->Interfaces(), (QStringList{QStringLiteral("eth0")})) << c.what;
        }
        EXPECT_EQ(Names(), before) << c.what;
        if (meter) {
            // The meter's next minute is seen by the next reader.
            meter->Add(QStringLiteral("eth0"), 100, 0);
            ASSERT_TRUE(meter->Flush());
            auto reader = MakeReader();
            ASSERT_TRUE(reader->Open()) << c.what;
            EXPECT_EQ(TodayDown(*reader), 137U) << c.what;
        }
    }
}

// The meter opens the database at its first write. Before it, the queries
// read the file as a reader would (what is stored today counts in the
// tooltip's totals from the first tick), change nothing beside it, open no
// Qt connection, and say nothing: a problem with the file is said by the
// first write, which deals with it as an open at the start does.
TEST_F(TrafficHistoryFileTest, BeforeItsFirstWriteTheMeterReadsTheFileAndChangesNothing) {
    std::unique_ptr<TTrafficHistory> running; // another meter, on another display
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::uint64_t storedBefore; // eth0's bytes read before the first write
        bool writeOpens;            // the first write opens the database
        const char* said;           // in the first write's message
        std::uint64_t storedAfter;  // in the file after the first write
    } cases[] = {
        {"a history of ours", [this] { WriteGoodHistory(); }, 7, true, nullptr, 12},
        {"a history a running meter keeps its log for",
         [&] {
             WriteGoodHistory();
             running = Make();
             ASSERT_TRUE(running->Open());
             running->Add(QStringLiteral("eth0"), 30, 0);
             ASSERT_TRUE(running->Flush()); // in its log, not yet in the file
         },
         37, true, nullptr, 42},
        {"no file", [] {}, 0, true, nullptr, 5},
        {"a later schema version",
         [this] {
             WriteGoodHistory();
             OtherConnection other(DatabasePath());
             ASSERT_EQ(other.Run({QStringLiteral("PRAGMA user_version = 7")}), QString());
         },
         0, true, "not a traffic history", 5},
        {"a link to a history of ours",
         [this] {
             WriteGoodHistory();
             ASSERT_TRUE(QFile::rename(DatabasePath(), folder.filePath("elsewhere.sqlite")));
             ASSERT_TRUE(QFile::link(folder.filePath("elsewhere.sqlite"), DatabasePath()));
         },
         0, false, "a symbolic link", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        running.reset();
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        messages.clear();
        c.prepare();
        const QStringList namesBefore = Names();
        QByteArray contentBefore;
        if (QFile file(DatabasePath()); file.open(QIODevice::ReadOnly))
            contentBefore = file.readAll();
        const QStringList connectionsBefore = QSqlDatabase::connectionNames();

        auto history = Make();
        history->OpenAtFirstWrite = true;
        EXPECT_TRUE(history->Open());
        history->Add(QStringLiteral("eth0"), 5, 0);
        EXPECT_EQ(TodayDown(*history), c.storedBefore + 5);
        EXPECT_TRUE(history->Interfaces().contains(QStringLiteral("eth0")));
        EXPECT_FALSE(history->OnDisk());
        EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore) << "a Qt connection opened";
        EXPECT_EQ(Names(), namesBefore) << "files made or removed before the first write";
        if (QFile file(DatabasePath()); file.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(file.readAll(), contentBefore) << "the file changed";
        }
        EXPECT_TRUE(history->FlushAtExit() || !c.writeOpens);
        EXPECT_EQ(history->OnDisk(), c.writeOpens);
        ASSERT_EQ(messages.size(), c.said ? 1 : 0);
        if (c.said) {
            EXPECT_TRUE(messages[0].contains(QLatin1String(c.said))) << messages[0].toStdString();
        }
        history.reset();
        if (c.writeOpens) {
            auto reader = MakeReader();
            ASSERT_TRUE(reader->Open()) << reader->Problem().toStdString();
            EXPECT_EQ(TodayDown(*reader), c.storedAfter);
        }
    }
}

// Each write opens the file again, as a regular file holding our tables: a
// history removed since the last write is made anew and gets the buckets
// (its rows numbered anew: curl's program row is the second before, the
// first after); a link put at its name is left alone, the buckets kept and
// the problem said once, and they are written once the file is back.
TEST_F(TrafficHistoryFileTest, EachWriteOpensTheFileAgain) {
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.sqlite"));
    const struct {
        const char* what;
        std::function<void()> between; // done to the file between two writes
        const char* said;              // in the second write's message
        std::function<void()> after;   // undoes it before a third write
        std::uint64_t stored;          // eth0's and curl's bytes in the file at the end
    } cases[] = {
        {"the history removed",
         [&] {
             for (const QString& name : Names())
                 QFile::remove(folder.filePath(name));
         },
         nullptr, [] {}, 5 + 11},
        {"a link put at its name",
         [&] {
             ASSERT_TRUE(QFile::rename(DatabasePath(), elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, DatabasePath()));
         },
         "a symbolic link",
         [&] {
             ASSERT_TRUE(QFile::remove(DatabasePath()));
             ASSERT_TRUE(QFile::rename(elsewhere, DatabasePath()));
         },
         3 + 4 + 5 + 11},
    };
    // The interface's bytes, and the same for one program.
    const auto add = [](TTrafficHistory& meter, const char* program, std::uint64_t down) {
        meter.Add(QStringLiteral("eth0"), down, 0);
        TProgramTick tick;
        tick.Rows.push_back(TProgramUse{});
        tick.Rows.back().Key = program;
        tick.Rows.back().Name = program;
        tick.Rows.back().DownBytes = down;
        meter.AddPrograms(tick);
    };
    const auto curl = [](const TTrafficHistory& history) {
        std::uint64_t down = 0;
        for (const TProgramTotal& total : history.ProgramDailyTotals(1))
            if (total.Key == QLatin1String("curl"))
                down += total.Down;
        return down;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        messages.clear();
        auto meter = Make();
        ASSERT_TRUE(meter->Open());
        add(*meter, "wget", 3);
        ASSERT_TRUE(meter->Flush());
        add(*meter, "curl", 4);
        ASSERT_TRUE(meter->Flush());
        c.between();
        QByteArray linked;
        if (QFile file(elsewhere); file.open(QIODevice::ReadOnly))
            linked = file.readAll();
        add(*meter, "curl", 5);
        EXPECT_EQ(meter->Flush(), c.said == nullptr);
        EXPECT_EQ(meter->PendingBuckets(), c.said ? 1U : 0U);
        EXPECT_EQ(meter->PendingProgramBuckets(), c.said ? 1U : 0U);
        ASSERT_EQ(messages.size(), c.said ? 1 : 0) << messages.join('\n').toStdString();
        if (c.said) {
            EXPECT_TRUE(messages[0].contains(QLatin1String(c.said))) << messages[0].toStdString();
            if (QFile file(elsewhere); file.open(QIODevice::ReadOnly)) {
                EXPECT_EQ(file.readAll(), linked) << "the link was followed";
            }
        }
        c.after();
        add(*meter, "curl", 11);
        EXPECT_TRUE(meter->Flush());
        EXPECT_EQ(messages.size(), c.said ? 1 : 0);
        meter.reset();
        auto reader = MakeReader();
        ASSERT_TRUE(reader->Open()) << reader->Problem().toStdString();
        EXPECT_EQ(TodayDown(*reader), c.stored);
        EXPECT_EQ(curl(*reader), c.stored - (c.said ? 3 : 0));
    }
}

// The log and its index kept beside the file while the meter runs go when it
// ends; a history removed meanwhile is not made again by the ending.
TEST_F(TrafficHistoryFileTest, AnEndedMeterLeavesItsFileAlone) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "the history removed" : "the history there");
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        auto meter = Make();
        ASSERT_TRUE(meter->Open());
        meter->Add(QStringLiteral("eth0"), 7, 0);
        ASSERT_TRUE(meter->Flush());
        EXPECT_TRUE(Names().contains(QStringLiteral("history.sqlite-wal")));
        if (removed)
            for (const QString& name : Names())
                QFile::remove(folder.filePath(name));
        meter.reset();
        EXPECT_EQ(Names(), removed ? QStringList() : QStringList{QStringLiteral("history.sqlite")});
    }
}

// A meter that ends before its first write with nothing to write makes no
// file; one that has bytes writes them at the end.
TEST_F(TrafficHistoryFileTest, AMeterEndingBeforeItsFirstWriteMakesAFileOnlyForItsBytes) {
    for (const bool bytes : {false, true}) {
        SCOPED_TRACE(bytes);
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        {
            auto history = Make();
            history->OpenAtFirstWrite = true;
            ASSERT_TRUE(history->Open());
            if (bytes)
                history->Add(QStringLiteral("eth0"), 4, 2);
            EXPECT_EQ(TodayDown(*history), bytes ? 4U : 0U);
            EXPECT_TRUE(history->FlushAtExit());
        }
        EXPECT_EQ(QFileInfo::exists(DatabasePath()), bytes);
        EXPECT_TRUE(messages.isEmpty());
    }
}

// A file of the first schema version, as the release before the data
// limits wrote it: the meter gives it the tables it lacks and keeps every
// row; a reader reads it as it is and changes nothing.
TEST_F(TrafficHistoryFileTest, AFirstVersionFileGetsTheNewTablesAndKeepsItsRows) {
    QStringList firstVersion = VersionOneSchema();
    firstVersion.append({
        QStringLiteral("INSERT INTO interfaces (name) VALUES ('eth0'), ('all')"),
        QStringLiteral("INSERT INTO buckets VALUES (%1, 1, 40, 4), (%1, 2, 50, 5), (%2, 1, 3, 0)")
            .arg(Utc("2026-12-12T09:00:00Z"))
            .arg(Utc("2026-12-01T09:00:00Z")),
    });
    {
        OtherConnection other(DatabasePath());
        ASSERT_EQ(other.Run(firstVersion), QString());
    }
    // A reader first: it reads the rows and leaves the version alone.
    {
        auto reader = MakeReader();
        ASSERT_TRUE(reader->Open()) << reader->Problem().toStdString();
        EXPECT_EQ(TodayDown(*reader), 40U);
        EXPECT_EQ(reader->RecordWarning(QStringLiteral("Mobile"), 0, 80),
                  TTrafficHistory::TWarningRecord::NotKept);
    }
    {
        OtherConnection other(DatabasePath());
        EXPECT_EQ(other.Value(QStringLiteral("PRAGMA user_version")), 1);
    }
    {
        auto history = Make();
        ASSERT_TRUE(history->Open()) << history->Problem().toStdString();
        EXPECT_TRUE(CorruptFiles().isEmpty()) << "moved aside as foreign";
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(TodayDown(*history), 40U);
        EXPECT_EQ(TodayDown(*history, "all"), 50U);
        const TTrafficHistory::TBytes month = history->Bytes(
            QStringLiteral("eth0"), Utc("2026-12-01T00:00:00Z"), Utc("2027-01-01T00:00:00Z"));
        EXPECT_EQ(month.Down, 43U);
        EXPECT_EQ(month.Up, 4U);
        EXPECT_EQ(history->RecordWarning(QStringLiteral("Mobile"), 1000, 80),
                  TTrafficHistory::TWarningRecord::New);
    }
    OtherConnection other(DatabasePath());
    EXPECT_EQ(other.Value(QStringLiteral("PRAGMA user_version")), TTrafficHistory::SchemaVersion);
    EXPECT_EQ(other.Value(QStringLiteral("SELECT count(*) FROM buckets")), 3);
    EXPECT_EQ(other.Value(QStringLiteral("SELECT sum(down) FROM buckets")), 93);
    EXPECT_EQ(other.Value(QStringLiteral("SELECT count(*) FROM limit_warnings")), 1);
}

// The warnings given: each limit, period and threshold once, remembered
// by the file from the moment it is recorded (a crash right after loses
// nothing), also when the file's opening was deferred to the first write.
TEST_F(TrafficHistoryFileTest, AWarningIsRecordedOncePerLimitPeriodAndThreshold) {
    using R = TTrafficHistory::TWarningRecord;
    const std::int64_t december = Utc("2026-12-01T00:00:00Z");
    const std::int64_t january = Utc("2027-01-01T00:00:00Z");
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "opened at the first write" : "opened at once");
        QFile::remove(DatabasePath());
        {
            auto history = Make();
            history->OpenAtFirstWrite = deferred;
            ASSERT_TRUE(history->Open());
            EXPECT_EQ(history->RecordWarning("Mobile", december, 80), R::New);
            EXPECT_EQ(history->RecordWarning("Mobile", december, 80), R::Given);
            EXPECT_EQ(history->RecordWarning("Mobile", december, 100), R::New);
            EXPECT_EQ(history->RecordWarning("Mobile", december, -1), R::New);
            EXPECT_EQ(history->RecordWarning("Home", december, 80), R::New);
            EXPECT_EQ(history->RecordWarning("Mobile", january, 80), R::New);
            // No flush, no orderly end: the object is simply gone.
        }
        auto again = Make();
        ASSERT_TRUE(again->Open());
        EXPECT_EQ(again->RecordWarning("Mobile", december, 80), R::Given);
        EXPECT_EQ(again->RecordWarning("Mobile", december, 100), R::Given);
        EXPECT_EQ(again->RecordWarning("Mobile", december, -1), R::Given);
        EXPECT_EQ(again->RecordWarning("Mobile", january, 100), R::New);
    }
    // A history in memory only keeps none.
    TTrafficHistory memory(QString{});
    EXPECT_EQ(memory.RecordWarning("Mobile", december, 80), R::NotKept);
}

// The bytes of a span of hours: written rows and those still in memory,
// each hour counted in the span its start falls in; every Add is told.
TEST_F(TrafficHistoryFileTest, BytesOfASpanAddTheFileAndWhatIsNotYetWritten) {
    auto history = Make();
    ASSERT_TRUE(history->Open());
    std::vector<std::tuple<QString, std::uint64_t, std::uint64_t>> told;
    history->OnAdded = [&](const QString& name, std::uint64_t down, std::uint64_t up) {
        told.emplace_back(name, down, up);
    };
    history->AddAt(Utc("2026-11-30T23:59:59Z"), "eth0", 1, 1);
    history->AddAt(Utc("2026-12-01T00:00:00Z"), "eth0", 10, 2);
    history->AddAt(Utc("2026-12-01T00:00:00Z"), "wlan0", 500, 500);
    history->AddAt(Utc("2026-12-12T12:30:00Z"), "eth0", 100, 20);
    history->AddAt(Utc("2026-12-12T12:30:00Z"), "eth0", 0, 0);
    ASSERT_TRUE(history->Flush());
    history->AddAt(Utc("2026-12-12T12:40:00Z"), "eth0", 1000, 200);
    history->AddAt(Utc("2027-01-01T00:00:00Z"), "eth0", 7, 7);
    const TTrafficHistory::TBytes december = history->Bytes(
        QStringLiteral("eth0"), Utc("2026-12-01T00:00:00Z"), Utc("2027-01-01T00:00:00Z"));
    EXPECT_EQ(december.Down, 1110U);
    EXPECT_EQ(december.Up, 222U);
    const TTrafficHistory::TBytes none = history->Bytes(
        QStringLiteral("eth0"), Utc("2027-01-01T00:00:00Z"), Utc("2026-12-01T00:00:00Z"));
    EXPECT_EQ(none.Down, 0U);
    EXPECT_EQ(told.size(), 6U) << "every Add with bytes, not the empty one";
    EXPECT_EQ(told[2],
              std::make_tuple(QStringLiteral("wlan0"), std::uint64_t{500}, std::uint64_t{500}));
}

} // namespace
} // namespace kz
