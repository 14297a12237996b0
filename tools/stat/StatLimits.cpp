/*
 * Formats a data-limit status as one line and prints every limit in the limits file against the
 * traffic history, returning the exit status for scripts. PrintLimits reads the limits file first
 * and stops with LimitsError if the file is missing or unusable. It opens the history only if a
 * file exists at its path, then passes the parsed limits to LimitUsage::ReadAll and prints each
 * status with LimitLine. LocalIsoTime gives the period bounds in the JSON form.
 */
#include "StatLimits.h"

#include <sys/stat.h>

#include <QFile>

#include "LimitUsage.h"
#include "LimitsFile.h"
#include "StatLines.h"
#include "TrafficHistory.h"

namespace kz::tool {

// offsetFromUtc is in seconds and its sign is written separately, so a zone 3.5 hours west gives
// -12600, 210 minutes, and "-03:30"; UTC gives "+00:00".
QString LocalIsoTime(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString LimitLine(const TLimitStatus& status, bool json) {
    const TDataLimit& limit = status.Limit;
    // The first call fills %1 to %4 together, and each later single-argument call fills the lowest
    // %n still left, from %5 up to %10. Share is printed with up to six significant digits.
    if (json)
        return QStringLiteral("{\"name\": %1, \"interface\": %2, \"period_start\": \"%3\", "
                              "\"period_end\": \"%4\", \"limit_bytes\": %5, \"used_bytes\": %6, "
                              "\"share\": %7, \"days_left\": %8, "
                              "\"allowance_bytes_per_day\": %9, \"projected_bytes\": %10}\n")
            .arg(JsonString(limit.Name), JsonString(limit.Interface),
                 LocalIsoTime(status.PeriodStart), LocalIsoTime(status.PeriodEnd))
            .arg(limit.LimitBytes)
            .arg(status.UsedBytes)
            .arg(QString::number(status.Share, 'g', 6))
            .arg(status.DaysLeft)
            .arg(status.AllowanceBytesPerDay)
            .arg(status.ProjectedBytes);
    // Span.EndDay is one past the last day, so a span ending at 2027-01-01 prints "to 2026-12-31".
    return QStringLiteral("%1 (%2): %3 to %4, %5, %6, %7 a day, on track for %8\n")
        .arg(limit.Name, limit.Interface, status.Span.FirstDay.toString(Qt::ISODate),
             status.Span.EndDay.addDays(-1).toString(Qt::ISODate), LimitStatus::Usage(status),
             LimitStatus::DaysLeftText(status.DaysLeft),
             LimitStatus::Amount(status.AllowanceBytesPerDay, limit.Unit),
             LimitStatus::Amount(status.ProjectedBytes, limit.Unit));
}

int PrintLimits(QTextStream& out, QTextStream& err, const QString& limitsPath,
                const QString& historyPath, bool json, std::int64_t nowUtc, const QTimeZone& zone) {
    const LimitsFile::TReadResult read = LimitsFile::Read(limitsPath);
    // Both a missing file and an unusable file stop here with LimitsError, and nothing is written
    // to out.
    if (read.outcome == LimitsFile::TReadResult::Missing) {
        err << "korvane-zivav-stat: no data limits: \"" << limitsPath << "\" does not exist\n";
        return LimitsError;
    }
    if (read.outcome == LimitsFile::TReadResult::Unusable) {
        err << "korvane-zivav-stat: the data limits in \"" << limitsPath
            << "\" cannot be used: " << read.Reason << '\n';
        return LimitsError;
    }
    // Problems with single groups do not stop the output: the usable limits are still printed, and
    // the final status becomes LimitsError.
    for (const QString& problem : read.Problems)
        err << "korvane-zivav-stat: the data limits in \"" << limitsPath << "\": " << problem
            << '\n';
    // No history yet (the meter has not written one): nothing used but what
    // was entered by hand.
    TTrafficHistory history(historyPath, TTrafficHistory::TMode::ReadOnly);
    struct stat st {};
    // lstat tests only whether something exists at the path and does not follow a symlink. The
    // only error is a path that exists but does not open; if the path is absent, the history is
    // passed on unopened.
    const bool exists = ::lstat(QFile::encodeName(historyPath).constData(), &st) == 0;
    if (exists && !history.Open()) {
        err << "korvane-zivav-stat: " << history.Problem() << '\n';
        return LimitsError;
    }
    const QList<TLimitStatus> statuses = LimitUsage::ReadAll(history, read.Limits, nowUtc, zone);
    for (const TLimitStatus& status : statuses)
        out << LimitLine(status, json);
    // If any problem was reported, it outranks the usage status, so scripts see 3 even when the
    // printed limits are under their thresholds.
    return read.Problems.isEmpty() ? LimitStatus::ExitStatus(statuses) : LimitsError;
}

} // namespace kz::tool
