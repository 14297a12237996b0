#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QString>
#include <QTimeZone>

#include "HistorySource.h"
#include "HourBucket.h"
#include "ProgramBuckets.h"
#include "ProgramSource.h"
#include "SqliteConnection.h"

namespace kz {

// The traffic history: bytes per local clock hour and interface, and per
// local clock hour and program, kept in an SQLite database (one file in the
// data folder) and added to by the meter once per tick.
//
// No connection is held between pieces of work: each write, each read of
// the stored rows and each recorded warning opens the file, does its work
// and closes it, which unloads SQLite's library, so that between them the
// meter carries no SQL code. The file is checked in full once, when it is
// opened (Open, or the first write); each later open checks again that it
// is a regular file of our schema version (a file at another version, one
// made anew at the name, say, gets the whole schema check and its tables).
// The reads go through a THistoryPeek, as a reader beside the meter would.
//
// Ticks add to buckets held in memory; Flush writes them in one transaction
// (adding to the rows already there), so that the disk sees one write a
// minute and an abrupt end loses at most what came since the last flush.
// The queries add what is still in memory.
//
// Nothing here stops the meter, nor holds up its window: a statement waits
// at most BusyTimeoutMs for another program's lock, and a write that finds
// the file locked keeps its buckets for the next flush. A database that
// cannot be opened (locked, unwritable folder, a link or a pipe at its name)
// keeps the run in memory and is tried again at every flush; once it opens,
// what was kept is written. A damaged file, or one that is not a history of
// ours (another schema), is moved aside and a new one started; a link or
// any other non-regular file at the name is left alone. Each problem is
// said once through OnProblem.
class TTrafficHistory : public THistorySource, public TProgramHistorySource {
public:
    enum class TMode {
        ReadWrite, // the meter: creates, purges, repairs
        ReadOnly,  // a reader beside it: opens what is there, changes nothing
    };
    struct TBytes {
        std::uint64_t Down = 0;
        std::uint64_t Up = 0;
    };

    // Buckets older than this many days are deleted, at most PurgeBatchRows
    // rows at the open and at each flush, so that a large history is
    // trimmed in steps of a few milliseconds rather than in one long stall.
    static constexpr int KeptDays = 400;
    static constexpr int PurgeBatchRows = 2000;

    // The version of the tables below, kept in the file's user_version.
    // Files written before it was kept have 0 and the first version's
    // tables. A file of an earlier version is given the tables it lacks
    // when the meter opens it, keeping all its rows; a reader reads it as
    // it is.
    static constexpr int SchemaVersion = 2;
    // The database's file name in the data folder.
    static QString FileName() { return QStringLiteral("history.sqlite"); }

    // An empty path keeps the history in memory only.
    explicit TTrafficHistory(QString databasePath, TMode mode = TMode::ReadWrite,
                             QTimeZone zone = QTimeZone::systemTimeZone());
    ~TTrafficHistory() override;
    TTrafficHistory(const TTrafficHistory&) = delete;
    TTrafficHistory& operator=(const TTrafficHistory&) = delete;

    // Said once per problem; set before Open.
    std::function<void(const QString& message)> OnProblem;
    // The time, as UTC seconds; tests script it.
    std::function<std::int64_t()> Clock;
    // How long a statement waits for another connection's lock, while the
    // meter runs (on its GUI thread) and in a reader.
    int BusyTimeoutMs = 5;
    // How long the last write, at the end of the run, may wait for a lock.
    int ExitWaitMs = 250;
    // Files up to this size get SQLite's full quick check at the open (a
    // year of eight interfaces is about 2 MB, checked in some milliseconds);
    // a larger one would stall the start for as long as reading it takes,
    // and gets the header and schema check only: damage deeper in it shows
    // when a write fails, and the file is moved aside then.
    qint64 FullCheckUpToBytes = 8 << 20;

    // The meter's choice (ReadWrite only): Open defers the opening, and its
    // checks, to the first write that has buckets to write; until then the
    // queries read the file as a reader does, and nothing is made beside it.
    bool OpenAtFirstWrite = false;

    // Opens the database (ReadWrite: makes it, deletes a first batch of old
    // buckets, moves a damaged or foreign file aside). False when the
    // history stays in memory only; the reason is in Problem(). A reader
    // opens only a regular file and creates nothing beside it. With
    // OpenAtFirstWrite: only marks the database to be opened, and is true.
    bool Open();
    bool OnDisk() const { return onDisk; }
    QString Problem() const { return problem; }
    QString DatabasePath() const { return path; }

    // Adds a tick's bytes to the interface's bucket of the current hour.
    void Add(const QString& interface, std::uint64_t down, std::uint64_t up);
    // The same at a given time.
    void AddAt(std::int64_t utcSeconds, const QString& interface, std::uint64_t down,
               std::uint64_t up);
    // Writes the buckets held in memory in one transaction, first opening
    // the database again if it could not be opened before. False when they
    // could not be written; they are kept for the next try. Memory only:
    // keeps them and returns true.
    bool Flush() { return Write(BusyTimeoutMs); }
    // The same at the end of the run: waits up to ExitWaitMs for a lock.
    bool FlushAtExit() { return Write(ExitWaitMs); }
    std::size_t PendingBuckets() const { return pending.size(); }

    // Adds a tick's rows to the programs' buckets of the current hour.
    void AddPrograms(const TProgramTick& tick) { AddProgramsAt(Now(), tick); }
    void AddProgramsAt(std::int64_t utcSeconds, const TProgramTick& tick);
    std::size_t PendingProgramBuckets() const { return programs.Size(); }
    // The bytes of the interface (or of "all") in the hours that start in
    // [startUtc, endUtc), with those not yet written.
    TBytes Bytes(const QString& interface, std::int64_t startUtc, std::int64_t endUtc) const;

    // Called with the bytes of every Add (not with zeros), after they are
    // added: the data limits count from it.
    std::function<void(const QString& interface, std::uint64_t down, std::uint64_t up)> OnAdded;

    // The warnings of the data limits: each given once per limit, period
    // and threshold. Recorded in the file at once (opening it first when
    // its opening was deferred), so that a restart or a crash does not
    // give it again.
    static constexpr int ProjectionThreshold = -1;
    enum class TWarningRecord {
        New,     // not given before: recorded now
        Given,   // given before, in this run or an earlier one
        NotKept, // the file cannot be written now (a reader, memory only,
                 // locked): not recorded
    };
    TWarningRecord RecordWarning(const QString& limit, std::int64_t periodStartUtc, int threshold);

    QStringList Interfaces() const override;
    QVector<THistoryTotal> DailyTotals(const QString& interface, int days) const override;
    QVector<THistoryTotal> MonthlyTotals(const QString& interface, int months) const override;
    QVector<TProgramTotal> ProgramDailyTotals(int days) const override;

    // Sum that stops at the largest count the database holds (2^63 - 1)
    // instead of wrapping.
    static std::uint64_t AddSaturated(std::uint64_t a, std::uint64_t b);
    static constexpr std::uint64_t MaxCount = 0x7FFFFFFFFFFFFFFFULL;

private:
    // How an open, a check or a write ended.
    enum class TResult { Done, Damaged, NotOurs, Failed };
    bool OpenNow(bool retry);
    // The open's whole check of the file (a connection for it alone), and
    // the first purge step.
    TResult CheckFile(QString& reason);
    // Opens the file for one piece of work, regular files only; a reader
    // creates nothing beside it. keepLog: the meter's connections keep the
    // log and its index beside the file when they close.
    TResult Connect(TSqliteConnection& db, int busyTimeoutMs, bool keepLog, QString& reason) const;
    // The open's checks (full: SQLite's quick check too, for a small file,
    // and every table; else the version), then for the meter the
    // write-ahead log.
    TResult Check(TSqliteConnection& db, bool full, QString& reason);
    // The file opened again for a piece of work of the meter, after its open.
    TResult Reopen(TSqliteConnection& db, int busyTimeoutMs, QString& reason);
    TResult ReadSchema(TSqliteConnection& db, std::int64_t& version, std::set<QString>& found,
                       QString& reason) const;
    TResult CheckSchema(TSqliteConnection& db, QString& reason);
    // The tables the file lacks and the version, in one transaction.
    TResult Upgrade(TSqliteConnection& db, std::int64_t version, const std::set<QString>& found,
                    QString& reason);
    // SQLite's last failure as the reason, damage or not.
    static TResult Failure(const TSqliteConnection& db, QString& reason);
    // afterRepair: the file was moved aside in this write; not again.
    bool Write(int lockWaitMs, bool afterRepair = false);
    // The pending buckets in one transaction.
    TResult WriteBuckets(TSqliteConnection& db, QString& reason);
    // The file is no longer taken as ours and usable: what was read from it
    // is forgotten.
    void Forget();
    bool MoveAside(TResult why, const QString& reason);
    // The log beside the file moved aside.
    void MoveLog(const QString& aside) const;
    // A purge step on its own connection, and inside another piece of work.
    void Purge();
    void PurgeStep(TSqliteConnection& db);
    void Report(const QString& message);
    // The database id of an interface name, made when missing (-1: failed,
    // the failure on the connection).
    std::int64_t InterfaceId(TSqliteConnection& db, const QString& name);
    // Totals over consecutive UTC ranges, one per period.
    QVector<THistoryTotal> Totals(const QString& interface, const std::vector<QDate>& periods,
                                  const std::vector<THourBucket::TRange>& ranges) const;
    std::int64_t Now() const;
    // The start of the local clock hour holding utcSeconds.
    std::int64_t HourOf(std::int64_t utcSeconds);
    // The last days local days and their UTC spans, oldest first.
    void LastDays(int days, std::vector<QDate>& periods,
                  std::vector<THourBucket::TRange>& ranges) const;
    const std::vector<TProgramBuckets::THour>& StoredProgramHours(std::int64_t first,
                                                                  std::int64_t end) const;

    QString path;
    TMode mode;
    QTimeZone zone;
    // The file was opened and checked, and is ours and usable.
    bool onDisk = false;
    bool writeFailureSaid = false;
    // Open was called and failed: each flush tries again.
    bool openFailed = false;
    // Open was called with OpenAtFirstWrite: the first write opens.
    bool openDeferred = false;
    // The last purge step deleted a full batch: more old rows may be left.
    bool purgeMore = false;
    QString problem;
    // (hour start, interface) -> bytes not yet written.
    std::map<std::pair<std::int64_t, QString>, TBytes> pending;
    std::unordered_map<QString, std::int64_t> interfaceIds;
    TProgramBuckets programs;
    // The file's program rows for the last range asked about; read again
    // after a write, as the interface rows are.
    struct TStoredProgramHours {
        bool Valid = false;
        std::int64_t First = 0;
        std::int64_t End = 0;
        std::vector<TProgramBuckets::THour> Hours;
    };
    mutable TStoredProgramHours storedPrograms;
    // The rows the file gave for the last range asked about. The tray asks
    // about today on every tick; the file only changes when this object
    // writes it, so the rows are read again only after a write.
    struct TStoredRow {
        std::int64_t Hour;
        std::uint64_t Down;
        std::uint64_t Up;
    };
    struct TStoredRows {
        bool Valid = false;
        QString Interface;
        std::int64_t First = 0;
        std::int64_t End = 0;
        std::vector<TStoredRow> Rows;
    };
    const std::vector<TStoredRow>& StoredRows(const QString& interface, std::int64_t first,
                                              std::int64_t end) const;
    mutable TStoredRows stored;
    // Today, and when it starts and ends, as of the last question.
    mutable QDate todayDate;
    mutable THourBucket::TRange todaySpan;
    // The start of the hour the last bytes were added to.
    std::int64_t currentHour = std::numeric_limits<std::int64_t>::min() / 2;
};

} // namespace kz
