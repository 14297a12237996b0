// The size of the traffic history after a year: a simulated year of hourly
// buckets for eight interfaces written through the meter's own writer (two
// flushes an hour, so that every row is also added to once), then the file
// as the next start leaves it (old buckets purged).
//   kz_history_size [FOLDER]    (default: a temporary folder, removed)
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TrafficHistory.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = folder + QStringLiteral("/") + kz::TTrafficHistory::FileName();
    constexpr int Interfaces = 8;
    constexpr int Hours = 365 * 24;
    const QString names[Interfaces] = {"all",    "eth0", "wlan0", "wg0",
                                       "enp3s0", "tun0", "wwan0", "br-lan"};
    std::int64_t now =
        QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    std::mt19937_64 random(12);
    // Up to about 40 GB an hour each way: counts of five or six bytes.
    std::uniform_int_distribution<std::uint64_t> bytes(0, 40ULL << 30);
    {
        kz::TTrafficHistory history(path);
        history.Clock = [&now] { return now; };
        history.OnProblem = [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); };
        if (!history.Open())
            return 1;
        for (int hour = 0; hour < Hours; ++hour, now += 3600)
            for (int half = 0; half < 2; ++half) {
                for (const QString& name : names)
                    history.AddAt(now + half * 1800, name, bytes(random) / 2, bytes(random) / 8);
                if (!history.Flush())
                    return 1;
            }
    }
    {
        kz::TTrafficHistory history(path);
        history.Clock = [&now] { return now; };
        if (!history.Open())
            return 1;
    }
    const qint64 size = QFileInfo(path).size();
    const qint64 wal = QFileInfo(path + QStringLiteral("-wal")).size();
    std::printf("%d hourly buckets for %d interfaces: %lld bytes (%.2f MB), write-ahead log "
                "%lld bytes; goal < 2 MB\n",
                Hours, Interfaces, static_cast<long long>(size), size / 1048576.0,
                static_cast<long long>(wal));
    return size < 2 * 1048576 ? 0 : 3;
}
