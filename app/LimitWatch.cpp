#include "LimitWatch.h"

#include <algorithm>

#include <QDateTime>

#include "DesktopNotification.h"
#include "HourBucket.h"
#include "LimitPeriod.h"
#include "LimitsFile.h"
#include "TrafficHistory.h"

namespace kz {

// One limit as watched: its current period and the bytes of its interface
// in that period so far (the history's when the period was taken, plus
// every Add since).
struct TLimitWatch::TEntry {
    TDataLimit Limit;
    TLimitSpan Span;
    bool HasSpan = false;
    // The span's edges as local times, worked out once per period.
    QDateTime PeriodStart;
    QDateTime PeriodEnd;
    std::uint64_t Down = 0;
    std::uint64_t Up = 0;
    // The last warning of this period that could not be shown.
    QString Unshown;
};

TLimitWatch::TLimitWatch(QObject* parent)
    : QObject(parent), replies(std::make_shared<TNotifyReplies>(this)) {
    Notifier = [this](const QString& summary, const QString& body,
                      std::function<void(bool shown)> done) {
        NotifyDesktopLater(summary, body, NotifyTimeoutMs, replies, std::move(done));
    };
}

TLimitWatch::~TLimitWatch() {
    replies->Close();
}

std::int64_t TLimitWatch::Now() const {
    return Clock ? Clock() : QDateTime::currentSecsSinceEpoch();
}

void TLimitWatch::Start(TTrafficHistory* source, const QString& path,
                        std::function<void(const QString& message)> problem) {
    history = source;
    limitsPath = path;
    onProblem = std::move(problem);
    Reload();
}

void TLimitWatch::Reload() {
    const LimitsFile::TReadResult read = LimitsFile::Read(limitsPath);
    if (onProblem) {
        if (read.outcome == LimitsFile::TReadResult::Unusable)
            onProblem(QStringLiteral("The data limits in \"%1\" cannot be used: %2. No limit is "
                                     "watched; the file is left as it is.")
                          .arg(limitsPath, read.Reason));
        for (const QString& line : read.Problems)
            onProblem(QStringLiteral("The data limits in \"%1\": %2.").arg(limitsPath, line));
    }
    SetLimits(read.Limits);
}

void TLimitWatch::SetLimits(const QList<TDataLimit>& limits) {
    entries.clear();
    for (const TDataLimit& limit : limits)
        entries.push_back(TEntry{limit, {}, false, {}, {}, 0, 0, {}});
    // Before the first tick the history is not yet open to read: the
    // first Update takes the usage.
    if (ticking) {
        updated = false;
        Update();
    }
}

void TLimitWatch::Add(const QString& interface, std::uint64_t down, std::uint64_t up) {
    for (TEntry& entry : entries)
        if (entry.Limit.Interface == interface) {
            entry.Down = TTrafficHistory::AddSaturated(entry.Down, down);
            entry.Up = TTrafficHistory::AddSaturated(entry.Up, up);
        }
}

void TLimitWatch::TakeUsage(TEntry& entry, std::int64_t now) {
    entry.Span = LimitPeriod::At(entry.Limit, now, Zone);
    entry.HasSpan = true;
    entry.PeriodStart = entry.Span.Start(Zone);
    entry.PeriodEnd = entry.Span.End(Zone);
    entry.Unshown.clear();
    const TTrafficHistory::TBytes bytes =
        history ? history->Bytes(entry.Limit.Interface, entry.Span.StartUtc, entry.Span.EndUtc)
                : TTrafficHistory::TBytes{};
    entry.Down = bytes.Down;
    entry.Up = bytes.Up;
}

void TLimitWatch::Update() {
    ticking = true;
    const std::int64_t now = Now();
    // A clock set back is taken at once, like a second gone by.
    if (updated && now >= lastUpdate && now - lastUpdate < UpdateSeconds)
        return;
    updated = true;
    lastUpdate = now;
    Recompute(now);
}

namespace {

// Whether two statuses of one limit read differently: the figures shown,
// not the whole record (comparing local times asks the zone again).
bool Differs(const TLimitStatus& a, const TLimitStatus& b) {
    return a.UsedBytes != b.UsedBytes || a.ProjectedBytes != b.ProjectedBytes ||
           a.DaysLeft != b.DaysLeft || a.AllowanceBytesPerDay != b.AllowanceBytesPerDay ||
           a.Span.StartUtc != b.Span.StartUtc || a.UnshownWarning != b.UnshownWarning ||
           !(a.Limit == b.Limit);
}

} // namespace

void TLimitWatch::Recompute(std::int64_t now) {
    recomputing = true;
    // Today, asked of the zone once a day.
    if (!todaySpan.Contains(now)) {
        today = THourBucket::LocalDay(now, Zone);
        todaySpan = THourBucket::DayRange(today, Zone);
    }
    QList<TLimitStatus> next;
    for (TEntry& entry : entries) {
        // A new period, or the clock moved out of this one: the usage is
        // the history's for the period that holds now.
        if (!entry.HasSpan || !entry.Span.Contains(now))
            TakeUsage(entry, now);
        TLimitStatus status =
            LimitStatus::ComputeOn(entry.Limit, entry.Span, today, entry.Down, entry.Up, now);
        status.PeriodStart = entry.PeriodStart;
        status.PeriodEnd = entry.PeriodEnd;
        // The highest threshold reached that was not warned of: one warning
        // says it, and the lower ones reached with it are not warned of
        // after it.
        int due = 0;
        for (const int threshold : status.PassedThresholds)
            if (!given.count({entry.Limit.Name, entry.Span.StartUtc, threshold}))
                due = threshold;
        if (due > 0) {
            for (const int threshold : status.PassedThresholds)
                if (threshold <= due)
                    given.insert({entry.Limit.Name, entry.Span.StartUtc, threshold});
            Warn(entry, status, due);
        }
        // Once the limit is passed, being on track to pass it is no news.
        constexpr int projection = TTrafficHistory::ProjectionThreshold;
        if (status.ProjectionOver && !status.LimitPassed &&
            given.insert({entry.Limit.Name, entry.Span.StartUtc, projection}).second)
            Warn(entry, status, projection);
        status.UnshownWarning = entry.Unshown;
        next << status;
    }
    recomputing = false;
    bool changed = next.size() != statuses.size();
    for (qsizetype i = 0; !changed && i < next.size(); ++i)
        changed = Differs(next[i], statuses[i]);
    if (changed) {
        statuses = next;
        emit StatusesChanged();
    }
}

void TLimitWatch::Warn(TEntry& entry, const TLimitStatus& status, int threshold) {
    // Recorded before it is sent: a crash in between loses one warning
    // rather than giving it twice.
    if (history && history->RecordWarning(entry.Limit.Name, entry.Span.StartUtc, threshold) ==
                       TTrafficHistory::TWarningRecord::Given)
        return;
    const QString summary = LimitStatus::WarningSummary(status, threshold);
    const QString body = LimitStatus::WarningBody(status, threshold);
    if (!Notifier)
        return;
    const QString name = entry.Limit.Name;
    const std::int64_t periodStart = entry.Span.StartUtc;
    Notifier(summary, body, [this, name, periodStart, summary](bool shown) {
        if (shown)
            return;
        // Said in the tooltip and the window instead, while its period lasts.
        for (TEntry& e : entries)
            if (e.Limit.Name == name && e.HasSpan && e.Span.StartUtc == periodStart)
                e.Unshown = summary;
        // A notifier that answers at once does so inside Recompute, which
        // then reads Unshown itself.
        if (!recomputing) {
            updated = false;
            Update();
        }
    });
}

bool TLimitWatch::AnyLimitPassed() const {
    return std::any_of(statuses.begin(), statuses.end(),
                       [](const TLimitStatus& status) { return status.LimitPassed; });
}

} // namespace kz
