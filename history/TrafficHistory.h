#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QString>
#include <QTimeZone>

#include "HistorySource.h"
#include "HourBucket.h"

namespace kz {

// The traffic history: bytes per local clock hour and interface, kept in an
// SQLite database (one file in the data folder) and added to by the meter
// once per tick.
//
// Ticks add to buckets held in memory; Flush writes them in one transaction
// (adding to the rows already there), so that the disk sees one write a
// minute and an abrupt end loses at most what came since the last flush.
// The queries add what is still in memory.
//
// Nothing here stops the meter: a database that cannot be opened keeps the
// history of the run in memory only, one that is damaged is moved aside and
// a new one started, and a write that fails (another program holding the
// file) keeps the buckets for the next flush. Each problem is said once
// through OnProblem.
class TTrafficHistory : public THistorySource {
public:
    enum class TMode {
        ReadWrite, // the meter: creates, purges, repairs
        ReadOnly,  // a reader beside it: opens what is there, changes nothing
    };
    struct TBytes {
        std::uint64_t Down = 0;
        std::uint64_t Up = 0;
    };

    // Buckets older than this many days are deleted when the database opens.
    static constexpr int KeptDays = 400;
    // A file larger than this is compacted when it opens.
    static constexpr qint64 CompactAboveBytes = 1 << 20;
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
    // How long a statement waits for another connection's lock.
    int BusyTimeoutMs = 2000;

    // Opens the database (ReadWrite: makes it, deletes old buckets and
    // compacts the file, moves a damaged file aside). False when the history stays in memory only;
    // the reason is in Problem().
    bool Open();
    bool OnDisk() const { return onDisk; }
    QString Problem() const { return problem; }
    QString DatabasePath() const { return path; }
    // The connection's name in Qt's list of connections (empty when none).
    QString ConnectionName() const { return onDisk ? connection : QString(); }

    // Adds a tick's bytes to the interface's bucket of the current hour.
    void Add(const QString& interface, std::uint64_t down, std::uint64_t up);
    // The same at a given time.
    void AddAt(std::int64_t utcSeconds, const QString& interface, std::uint64_t down,
               std::uint64_t up);
    // Writes the buckets held in memory in one transaction. False when they
    // could not be written; they are kept for the next try. Memory only:
    // keeps them and returns true.
    bool Flush();
    std::size_t PendingBuckets() const { return pending.size(); }

    QStringList Interfaces() const override;
    QVector<THistoryTotal> DailyTotals(const QString& interface, int days) const override;
    QVector<THistoryTotal> MonthlyTotals(const QString& interface, int months) const override;

    // Sum that stops at the largest count the database holds (2^63 - 1)
    // instead of wrapping.
    static std::uint64_t AddSaturated(std::uint64_t a, std::uint64_t b);
    static constexpr std::uint64_t MaxCount = 0x7FFFFFFFFFFFFFFFULL;

private:
    enum class TOpenResult { Opened, Damaged, Failed };
    TOpenResult TryOpen(QString& reason);
    void Close();
    void MoveAside(const QString& reason);
    void Purge();
    void Report(const QString& message);
    // The database id of an interface name, made when missing (-1: failed).
    std::int64_t InterfaceId(const QString& name);
    // Totals over consecutive UTC ranges, one per period.
    QVector<THistoryTotal> Totals(const QString& interface, const std::vector<QDate>& periods,
                                  const std::vector<THourBucket::TRange>& ranges) const;
    std::int64_t Now() const;

    QString path;
    TMode mode;
    QTimeZone zone;
    QString connection;
    bool onDisk = false;
    bool writeFailureSaid = false;
    QString problem;
    // (hour start, interface) -> bytes not yet written.
    std::map<std::pair<std::int64_t, QString>, TBytes> pending;
    std::unordered_map<QString, std::int64_t> interfaceIds;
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
