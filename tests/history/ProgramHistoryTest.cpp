// The programs' hourly buckets in the history: days by the local clock
// across a clock change, one transaction with the interface buckets, a
// file of the previous schema version brought up with its rows, old rows
// purged, and memory bounded under many programs.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "HistoryFileFixture.h"
#include "OtherConnection.h"
#include "TrafficHistory.h"
#include "ZoneTimes.h"

namespace kz {
namespace {

constexpr std::int64_t Day = 24 * 3600;

using test::Utc;

TProgramUse Use(const char* key, const char* name, std::uint64_t down, std::uint64_t up,
                TProgramKind kind = TProgramKind::Process) {
    TProgramUse use;
    use.Key = key;
    use.Name = name;
    use.Icon = kind == TProgramKind::Desktop ? "firefox-esr" : "";
    use.Detail = std::string("/detail/") + key;
    use.Kind = kind;
    use.DownBytes = down;
    use.UpBytes = up;
    return use;
}

TProgramTick Tick(std::vector<TProgramUse> rows) {
    TProgramTick tick;
    tick.Rows = std::move(rows);
    for (const TProgramUse& use : tick.Rows) {
        tick.InterfaceDownBytes += use.DownBytes;
        tick.InterfaceUpBytes += use.UpBytes;
    }
    return tick;
}

class ProgramHistoryTest : public test::HistoryFileFixture {
protected:
    std::unique_ptr<TTrafficHistory>
    Make(const char* zone = "UTC",
         TTrafficHistory::TMode mode = TTrafficHistory::TMode::ReadWrite) {
        return MakeHistory({}, zone, mode);
    }
};

// Ticks around Berlin's autumn clock change (2026-10-25, 03:00 CEST becomes
// 02:00 CET at 01:00 UTC): each lands on its local day, the repeated hour
// counts twice, and the totals read the same from memory and from the file.
TEST_F(ProgramHistoryTest, TicksLandOnTheirLocalDaysAcrossAClockChange) {
    now = Utc("2026-10-26T12:00:00Z");
    const struct {
        const char* at;
        TProgramUse use;
    } ticks[] = {
        {"2026-10-24T21:59:59Z", Use("/usr/bin/curl", "curl", 1, 2)},       // 23:59:59 on the 24th
        {"2026-10-24T22:00:00Z", Use("/usr/bin/curl", "curl", 10, 20)},     // 00:00 on the 25th
        {"2026-10-25T00:30:00Z", Use("/usr/bin/curl", "curl", 100, 200)},   // 02:30 CEST
        {"2026-10-25T01:30:00Z", Use("/usr/bin/curl", "curl", 1000, 2000)}, // 02:30 CET
        {"2026-10-25T22:59:59Z",
         Use("firefox-esr", "Firefox", 5, 0, TProgramKind::Desktop)}, // 23:59:59 CET
        {"2026-10-25T23:00:00Z",
         Use("firefox-esr", "Firefox ESR", 7, 1, TProgramKind::Desktop)}, // 00:00 on the 26th
        {"2026-10-26T11:00:00Z",
         Use("unattributed", "Unattributed", 3, 3, TProgramKind::Unattributed)},
        {"2026-10-26T11:00:01Z", Use("/usr/bin/idle", "idle", 0, 0)}, // nothing moved
    };
    const auto check = [](const QVector<TProgramTotal>& totals, const char* where) {
        const QVector<TProgramTotal> expected = {
            {QDate(2026, 10, 24), "/usr/bin/curl", "curl", "", TProgramKind::Process, 1, 2},
            {QDate(2026, 10, 25), "/usr/bin/curl", "curl", "", TProgramKind::Process, 1110, 2220},
            {QDate(2026, 10, 25), "firefox-esr", "Firefox ESR", "firefox-esr",
             TProgramKind::Desktop, 5, 0},
            {QDate(2026, 10, 26), "firefox-esr", "Firefox ESR", "firefox-esr",
             TProgramKind::Desktop, 7, 1},
            {QDate(2026, 10, 26), "unattributed", "Unattributed", "", TProgramKind::Unattributed, 3,
             3},
        };
        ASSERT_EQ(totals.size(), expected.size()) << where;
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_EQ(totals[i], expected[i])
                << where << ": row " << i << " " << totals[i].Name.toStdString() << " "
                << totals[i].Day.toString(Qt::ISODate).toStdString() << " " << totals[i].Down;
    };
    {
        auto history = Make("Europe/Berlin");
        ASSERT_TRUE(history->Open());
        for (const auto& t : ticks)
            history->AddProgramsAt(Utc(t.at), Tick({t.use}));
        // The repeated hour is two buckets; the idle program none.
        EXPECT_EQ(history->PendingProgramBuckets(), 7U);
        check(history->ProgramDailyTotals(3), "in memory");
        ASSERT_TRUE(history->Flush());
        EXPECT_EQ(history->PendingProgramBuckets(), 0U);
        check(history->ProgramDailyTotals(3), "written");
    }
    auto reopened = Make("Europe/Berlin");
    ASSERT_TRUE(reopened->Open());
    check(reopened->ProgramDailyTotals(3), "reopened");
    // Today only, and a day in memory added to the same day in the file.
    reopened->AddProgramsAt(
        now, Tick({Use("firefox-esr", "Firefox ESR", 100, 0, TProgramKind::Desktop)}));
    const auto today = reopened->ProgramDailyTotals(1);
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(today[0].Key, QStringLiteral("firefox-esr"));
    EXPECT_EQ(today[0].Down, 107U);
    EXPECT_EQ(today[1].Key, QStringLiteral("unattributed"));
}

// The programs' rows go in the interfaces' transaction: a refused program
// row keeps both in memory, and both are written once when it goes.
TEST_F(ProgramHistoryTest, ProgramsAreWrittenInTheInterfacesTransaction) {
    auto history = Make();
    ASSERT_TRUE(history->Open());
    history->Add(QStringLiteral("eth0"), 1, 1);
    history->AddPrograms(Tick({Use("/usr/bin/curl", "curl", 1, 1)}));
    ASSERT_TRUE(history->Flush());
    {
        OtherConnection other(DatabasePath());
        ASSERT_EQ(other.Run({QStringLiteral(
                      "CREATE TRIGGER refuse BEFORE INSERT ON program_buckets WHEN NEW.down = 666"
                      " BEGIN SELECT RAISE(ABORT, 'refused by a test'); END")}),
                  QString());
        history->Add(QStringLiteral("eth0"), 10, 0);
        history->AddPrograms(
            Tick({Use("/usr/bin/curl", "curl", 20, 0), Use("/usr/bin/wget", "wget", 666, 0)}));
        EXPECT_FALSE(history->Flush());
        EXPECT_EQ(history->PendingBuckets(), 1U);
        EXPECT_EQ(history->PendingProgramBuckets(), 2U);
        EXPECT_EQ(other.Value(QStringLiteral("SELECT down FROM buckets")), 1)
            << "the interface row was written without the programs'";
        EXPECT_EQ(other.Value(QStringLiteral("SELECT count(*) FROM programs")), 1)
            << "a program made in the refused write stayed";
        ASSERT_EQ(other.Run({QStringLiteral("DROP TRIGGER refuse")}), QString());
    }
    ASSERT_TRUE(history->Flush());
    history.reset();
    auto reopened = Make();
    ASSERT_TRUE(reopened->Open());
    EXPECT_EQ(reopened->DailyTotals(QStringLiteral("eth0"), 1).back().Down, 11U);
    const auto today = reopened->ProgramDailyTotals(1);
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(today[0].Name, QStringLiteral("wget"));
    EXPECT_EQ(today[0].Down, 666U);
    EXPECT_EQ(today[1].Name, QStringLiteral("curl"));
    EXPECT_EQ(today[1].Down, 21U);
}

// A history of schema version 1, made by that release's statements: the
// meter adds the program tables and keeps every row; a reader, and the
// meter before its first write, read it as it is.
TEST_F(ProgramHistoryTest, AFileOfVersionOneGetsTheProgramTablesAndKeepsItsRows) {
    QStringList versionOne = VersionOneSchema();
    versionOne.append({
        QStringLiteral("INSERT INTO interfaces (name) VALUES ('eth0')"),
        QStringLiteral("INSERT INTO interfaces (name) VALUES ('all')"),
        QStringLiteral("INSERT INTO buckets VALUES (%1, 1, 40, 4)")
            .arg(Utc("2026-12-12T12:00:00Z")),
        QStringLiteral("INSERT INTO buckets VALUES (%1, 2, 50, 5)")
            .arg(Utc("2026-12-01T08:00:00Z")),
    });
    {
        OtherConnection old(DatabasePath());
        ASSERT_EQ(old.Run(versionOne), QString());
    }
    {
        auto reader = Make("UTC", TTrafficHistory::TMode::ReadOnly);
        ASSERT_TRUE(reader->Open()) << reader->Problem().toStdString();
        EXPECT_EQ(reader->DailyTotals(QStringLiteral("eth0"), 1).back().Down, 40U);
        EXPECT_TRUE(reader->ProgramDailyTotals(30).isEmpty());
    }
    {
        // Before its first write the meter peeks at the file.
        auto history = Make();
        history->OpenAtFirstWrite = true;
        ASSERT_TRUE(history->Open());
        EXPECT_EQ(history->DailyTotals(QStringLiteral("eth0"), 1).back().Down, 40U);
        EXPECT_TRUE(history->ProgramDailyTotals(1).isEmpty());
        history->AddPrograms(Tick({Use("/usr/bin/curl", "curl", 8, 9)}));
        ASSERT_TRUE(history->Flush()) << history->Problem().toStdString();
    }
    EXPECT_TRUE(CorruptFiles().isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    OtherConnection check(DatabasePath());
    EXPECT_EQ(check.Value(QStringLiteral("PRAGMA user_version")), TTrafficHistory::SchemaVersion);
    EXPECT_EQ(check.Value(QStringLiteral("SELECT count(*) FROM buckets")), 2);
    EXPECT_EQ(check.Value(QStringLiteral("SELECT sum(down) FROM buckets")), 90);
    auto reopened = Make();
    ASSERT_TRUE(reopened->Open());
    EXPECT_EQ(reopened->DailyTotals(QStringLiteral("all"), 30)[18].Down, 50U); // 1 December
    const auto today = reopened->ProgramDailyTotals(1);
    ASSERT_EQ(today.size(), 1);
    EXPECT_EQ(today[0].Up, 9U);
    EXPECT_TRUE(CorruptFiles().isEmpty());
}

// Program rows older than 400 days go at the open, and with them the
// programs that have no rows left; a program with a young row stays.
TEST_F(ProgramHistoryTest, ProgramRowsOlderThan400DaysArePurged) {
    {
        auto history = Make();
        ASSERT_TRUE(history->Open());
        history->AddProgramsAt(now - 400 * Day - 2 * 3600,
                               Tick({Use("/old", "old", 1, 0), Use("/both", "both", 2, 0)}));
        history->AddProgramsAt(now - 400 * Day + 3600, Tick({Use("/both", "both", 4, 0)}));
        ASSERT_TRUE(history->Flush());
        EXPECT_EQ(history->ProgramDailyTotals(401).size(), 2); // both on the same day
    }
    auto reopened = Make();
    ASSERT_TRUE(reopened->Open());
    const auto kept = reopened->ProgramDailyTotals(401);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Key, QStringLiteral("/both"));
    EXPECT_EQ(kept[0].Down, 4U);
    reopened.reset();
    OtherConnection check(DatabasePath());
    EXPECT_EQ(check.Value(QStringLiteral("SELECT count(*) FROM program_buckets")), 1);
    EXPECT_EQ(check.Value(QStringLiteral("SELECT count(*) FROM programs")), 1);
}

// Thousands of short-lived programs in an hour: what is held in memory
// stays bounded, the bytes past the bound go to "Other programs", the
// remainder and other users' rows are never folded, and no byte is lost.
TEST_F(ProgramHistoryTest, ManyProgramsInAnHourKeepMemoryBounded) {
    auto history = Make();
    ASSERT_TRUE(history->Open());
    const int programs = 5000;
    std::uint64_t down = 0;
    for (int hour = 0; hour < 2; ++hour)
        for (int i = 0; i < programs; ++i) {
            const std::string key = "/tmp/job-" + std::to_string(i);
            auto use = Use(key.c_str(), key.c_str() + 5, 1 + i % 7, 1);
            down += use.DownBytes;
            history->AddProgramsAt(
                Utc("2026-12-12T10:00:00Z") + hour * 3600 + i % 3000,
                Tick({use, Use("other-users", "Other users", 1, 0, TProgramKind::OtherUsers),
                      Use("unattributed", "Unattributed", 1, 0, TProgramKind::Unattributed)}));
            down += 2;
        }
    const std::size_t bound = 2 * (TProgramBuckets::MaxProgramsPerHour + 3);
    EXPECT_LE(history->PendingProgramBuckets(), bound);
    EXPECT_EQ(history->PendingProgramBuckets(), bound) << "each hour has its own allowance";
    const auto check = [&](const char* where) {
        const auto today = history->ProgramDailyTotals(1);
        std::uint64_t sum = 0;
        const TProgramTotal* fold = nullptr;
        const TProgramTotal* others = nullptr;
        for (const TProgramTotal& total : today) {
            sum += total.Down;
            if (total.Key == TProgramBuckets::FoldKey())
                fold = &total;
            if (total.Key == QLatin1String("other-users"))
                others = &total;
        }
        EXPECT_EQ(sum, down) << where;
        ASSERT_NE(fold, nullptr) << where;
        EXPECT_EQ(fold->Name, TProgramBuckets::FoldName());
        EXPECT_EQ(fold->Up, 2U * (programs - TProgramBuckets::MaxProgramsPerHour)) << where;
        EXPECT_EQ(today.size(), TProgramBuckets::MaxProgramsPerHour + 3) << where;
        ASSERT_NE(others, nullptr) << where;
        EXPECT_EQ(others->Down, 2U * programs) << where;
    };
    check("in memory");
    ASSERT_TRUE(history->Flush()) << history->Problem().toStdString();
    EXPECT_EQ(history->PendingProgramBuckets(), 0U);
    check("written");
}

} // namespace
} // namespace kz
