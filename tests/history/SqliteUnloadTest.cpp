// Between its pieces of work the history carries no SQL code: after a write,
// after a read and after a reader's open, SQLite's library is no longer in
// the process. This program links neither SQLite nor Qt's SQL module, so
// that whatever maps the library is the history's own load.

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "HistoryFileFixture.h"
#include "TrafficHistory.h"

namespace kz {
namespace {

bool SqliteLoaded() {
    if (void* handle = ::dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
        ::dlclose(handle);
        return true;
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsqlite3");
}

class SqliteUnloadTest : public test::HistoryFileFixture {
protected:
    QStringList Names() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    }
    std::uint64_t TodayDown(const TTrafficHistory& history) const {
        return history.DailyTotals(QStringLiteral("eth0"), 1).back().Down;
    }
};

TEST_F(SqliteUnloadTest, TheMeterUnloadsSqliteAfterEachPieceOfWork) {
    ASSERT_FALSE(SqliteLoaded()) << "the test program itself carries SQLite";
    for (const bool atFirstWrite : {false, true}) {
        SCOPED_TRACE(atFirstWrite ? "opened at the first write" : "opened at the start");
        for (const QString& name : Names())
            QFile::remove(folder.filePath(name));
        auto meter = MakeHistory();
        meter->OpenAtFirstWrite = atFirstWrite;
        ASSERT_TRUE(meter->Open()) << meter->Problem().toStdString();
        EXPECT_FALSE(SqliteLoaded()) << "after the open";
        meter->Add(QStringLiteral("eth0"), 30, 3);
        ASSERT_TRUE(meter->Flush());
        EXPECT_FALSE(SqliteLoaded()) << "after the first write";
        // The log and its index stay beside the file for a reader, the log
        // emptied into the file.
        EXPECT_EQ(Names(), (QStringList{QStringLiteral("history.sqlite"),
                                        QStringLiteral("history.sqlite-shm"),
                                        QStringLiteral("history.sqlite-wal")}));
        EXPECT_EQ(QFileInfo(DatabasePath() + QStringLiteral("-wal")).size(), 0);
        EXPECT_EQ(TodayDown(*meter), 30U);
        EXPECT_FALSE(SqliteLoaded()) << "after a read of the stored rows";
        EXPECT_EQ(meter->RecordWarning(QStringLiteral("month"), now, 80),
                  TTrafficHistory::TWarningRecord::New);
        EXPECT_FALSE(SqliteLoaded()) << "after a recorded warning";

        // A reader between two writes reads what was written and makes
        // nothing beside the file.
        const QStringList between = Names();
        {
            auto reader = MakeHistory(QString(), "UTC", TTrafficHistory::TMode::ReadOnly);
            ASSERT_TRUE(reader->Open()) << reader->Problem().toStdString();
            EXPECT_EQ(TodayDown(*reader), 30U);
            EXPECT_EQ(reader->Interfaces(), QStringList{QStringLiteral("eth0")});
            EXPECT_FALSE(SqliteLoaded()) << "after a reader's reads";
        }
        EXPECT_EQ(Names(), between) << "the reader made or removed files";

        meter->Add(QStringLiteral("eth0"), 5, 0);
        ASSERT_TRUE(meter->Flush());
        EXPECT_FALSE(SqliteLoaded()) << "after the second write";
        {
            auto reader = MakeHistory(QString(), "UTC", TTrafficHistory::TMode::ReadOnly);
            ASSERT_TRUE(reader->Open()) << reader->Problem().toStdString();
            EXPECT_EQ(TodayDown(*reader), 35U);
        }
        EXPECT_EQ(Names(), between) << "the reader made or removed files";
        meter.reset();
        EXPECT_FALSE(SqliteLoaded()) << "after the meter ended";
        EXPECT_EQ(Names(), QStringList{QStringLiteral("history.sqlite")})
            << "the ended meter left files beside its history";
    }
}

} // namespace
} // namespace kz
