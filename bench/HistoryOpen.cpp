// What opening a large traffic history costs the meter's start: a history
// of many interfaces over two years (half of it older than the 400 days
// kept) is copied twice; one copy is opened the way the meter did before
// (full check, every old hour deleted at once, the whole file vacuumed),
// the other by TTrafficHistory::Open, which deletes one batch and checks
// only the header and schema of a large file. Prints the time each open
// holds the caller's thread, the largest disk use during it, the time of a
// later flush (the next batch), and the ratios.
//   kz_history_open [INTERFACES] [FOLDER]   (default: 400 interfaces, a
//   temporary folder; 400 interfaces make a file of about 300 MB)
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "TrafficHistory.h"

namespace {

qint64 FolderBytes(const QString& folder) {
    qint64 total = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        total += file.size();
    return total;
}

// Samples the folder's size on a thread of its own while work runs.
class PeakWatch {
public:
    explicit PeakWatch(QString folder) : folder(std::move(folder)) {
        watcher = std::thread([this] {
            while (!stop) {
                peak = std::max(peak.load(), FolderBytes(this->folder));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    qint64 Stop() {
        stop = true;
        watcher.join();
        return std::max(peak.load(), FolderBytes(folder));
    }

private:
    QString folder;
    std::atomic<bool> stop{false};
    std::atomic<qint64> peak{0};
    std::thread watcher;
};

bool Exec(QSqlQuery& query, const QString& statement) {
    if (query.exec(statement))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(statement), qPrintable(query.lastError().text()));
    return false;
}

// The open of the release before: quick_check, WAL, the tables, every old
// hour deleted in one statement, then VACUUM.
bool OldOpen(const QString& path, std::int64_t now) {
    bool ok = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && Exec(query, QStringLiteral("PRAGMA quick_check")) && query.next();
        ok = ok && Exec(query, QStringLiteral("PRAGMA journal_mode = WAL"));
        query.prepare(QStringLiteral("DELETE FROM buckets WHERE hour < ?"));
        query.addBindValue(static_cast<qint64>(now - 400LL * 24 * 3600));
        ok = ok && query.exec();
        query.finish();
        ok = ok && Exec(query, QStringLiteral("VACUUM"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int interfaces = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    const QString source = folder + QStringLiteral("/source.sqlite");
    const std::int64_t now =
        QDateTime(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    constexpr int Hours = 2 * 365 * 24;

    // The file as the meter makes it, filled directly (the writer would
    // take minutes for this many rows).
    QFile::remove(source);
    {
        kz::TTrafficHistory made(source);
        if (!made.Open()) {
            std::fprintf(stderr, "%s\n", qPrintable(made.Problem()));
            return 1;
        }
    }
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(source);
        if (!db.open())
            return 1;
        QSqlQuery query(db);
        db.transaction();
        query.prepare(QStringLiteral("INSERT INTO interfaces (id, name) VALUES (?, ?)"));
        for (int i = 1; i <= interfaces; ++i) {
            query.bindValue(0, i);
            query.bindValue(1, QStringLiteral("veth%1").arg(i));
            query.exec();
        }
        query.prepare(QStringLiteral("INSERT INTO buckets VALUES (?, ?, ?, ?)"));
        for (int h = 0; h < Hours; ++h)
            for (int i = 1; i <= interfaces; ++i) {
                query.bindValue(0, static_cast<qint64>(now - (Hours - h) * 3600LL));
                query.bindValue(1, i);
                query.bindValue(2, static_cast<qint64>(1000003) * (h + i));
                query.bindValue(3, static_cast<qint64>(7919) * (h + 2 * i));
                query.exec();
            }
        if (!db.commit())
            return 1;
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    QFile::remove(source + QStringLiteral("-wal"));
    QFile::remove(source + QStringLiteral("-shm"));
    const qint64 size = QFileInfo(source).size();

    const auto copy = [&](const QString& name) {
        const QString sub = folder + QStringLiteral("/") + name;
        QDir().mkpath(sub);
        const QString path = sub + QStringLiteral("/history.sqlite");
        QFile::remove(path);
        QFile::copy(source, path);
        return path;
    };

    const QString oldPath = copy(QStringLiteral("old"));
    PeakWatch oldWatch(QFileInfo(oldPath).path());
    QElapsedTimer timer;
    timer.start();
    const bool oldOk = OldOpen(oldPath, now);
    const qint64 oldMs = timer.elapsed();
    const qint64 oldPeak = oldWatch.Stop();
    if (!oldOk)
        return 1;

    const QString newPath = copy(QStringLiteral("new"));
    PeakWatch newWatch(QFileInfo(newPath).path());
    kz::TTrafficHistory history(newPath);
    history.Clock = [now] { return now; };
    history.OnProblem = [](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    };
    timer.restart();
    const bool newOk = history.Open();
    const qint64 newMs = timer.elapsed();
    const qint64 newPeak = newWatch.Stop();
    if (!newOk)
        return 1;
    history.Add(QStringLiteral("eth0"), 1, 1);
    timer.restart();
    history.Flush();
    const qint64 flushMs = timer.elapsed();

    // The next start: before, the file was vacuumed again (it is over a
    // megabyte); now one more batch goes.
    timer.restart();
    OldOpen(oldPath, now);
    const qint64 oldAgainMs = timer.elapsed();
    kz::TTrafficHistory again(newPath);
    again.Clock = [now] { return now; };
    timer.restart();
    again.Open();
    const qint64 newAgainMs = timer.elapsed();

    const auto mb = [](qint64 bytes) { return bytes / 1e6; };
    std::printf("history of %d interfaces over %d days, %.1f MB, half older than %d days\n",
                interfaces, Hours / 24, mb(size), kz::TTrafficHistory::KeptDays);
    std::printf("before (check, delete all old, VACUUM): open %lld ms, disk at most %.1f MB\n",
                static_cast<long long>(oldMs), mb(oldPeak));
    std::printf("now (%s, one batch of %d rows): open %lld ms, disk at most %.1f MB\n",
                size > history.FullCheckUpToBytes ? "header and schema" : "full check",
                kz::TTrafficHistory::PurgeBatchRows, static_cast<long long>(newMs), mb(newPeak));
    std::printf("a flush with the next batch: %lld ms\n", static_cast<long long>(flushMs));
    std::printf("the next start: before %lld ms, now %lld ms\n", static_cast<long long>(oldAgainMs),
                static_cast<long long>(newAgainMs));
    std::printf("open time now / before: %.4f; disk at most now / before: %.3f\n",
                oldMs > 0 ? static_cast<double>(newMs) / static_cast<double>(oldMs) : 0.0,
                static_cast<double>(newPeak) / static_cast<double>(oldPeak));
    return 0;
}
