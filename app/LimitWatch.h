#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include "DataLimit.h"
#include "HourBucket.h"
#include "LimitStatus.h"

namespace kz {

class TTrafficHistory;

// The data limits while the meter runs: their statuses, kept up to date
// from the bytes the history is given each tick, and the desktop warnings.
//
// A tick costs one addition per limit of that interface (Add); the statuses
// are computed again from memory at most once a second (Update), never with
// a database query per tick. The history is asked for a limit's usage only
// at the first tick, when the limits are set, and when the time leaves the
// limit's period (a new period, or a clock set far).
//
// Each warning threshold of a limit, and its projection going over, is
// warned of once per period: what was warned of is written into the
// history database at once, so that neither a restart nor a crash warns
// again. The warning goes to the desktop's notification service on a
// thread of its own: the meter never waits for the bus. When it is not
// shown (no bus, no service, an error or no answer), the statuses carry it
// in UnshownWarning for the tooltip and the window.
class TLimitWatch : public QObject {
    Q_OBJECT
public:
    // How long a notification call may go unanswered before it counts as
    // not shown.
    int NotifyTimeoutMs = 5000;
    // Statuses are computed again at most this often.
    static constexpr std::int64_t UpdateSeconds = 1;

    // Sends one warning and reports, later and on this object's thread,
    // whether it was shown. The meter's sends it to the desktop.
    using TNotifier = std::function<void(const QString& summary, const QString& body,
                                         std::function<void(bool shown)> done)>;

    explicit TLimitWatch(QObject* parent = nullptr);
    ~TLimitWatch() override;
    TLimitWatch(const TLimitWatch&) = delete;
    TLimitWatch& operator=(const TLimitWatch&) = delete;

    // The time as UTC seconds, and the local zone; tests script them.
    std::function<std::int64_t()> Clock;
    QTimeZone Zone = QTimeZone::systemTimeZone();
    TNotifier Notifier;

    // Reads the limits file at limitsPath; the first Update (the first
    // tick, once the history is open) takes the usage of each limit from
    // the history (which may be null: then counted from this run only). A
    // file that cannot be used, and each group skipped, is said once
    // through onProblem.
    void Start(TTrafficHistory* history, const QString& limitsPath,
               std::function<void(const QString& message)> onProblem);
    // Replaces the limits, as the dialog does after saving them: the usage
    // is taken from the history again; warnings already given stay given.
    void SetLimits(const QList<TDataLimit>& limits);
    // Reads the limits file again.
    void Reload();
    QString LimitsPath() const { return limitsPath; }

    // One tick's bytes of an interface (or of "all"), as the history is
    // given them.
    void Add(const QString& interface, std::uint64_t down, std::uint64_t up);
    // Computes the statuses again and gives the warnings due, once a second
    // at most (sooner calls do nothing). StatusesChanged follows when they
    // changed.
    void Update();

    const QList<TLimitStatus>& Statuses() const { return statuses; }
    // A limit of the current statuses is passed (the tray's red frame).
    bool AnyLimitPassed() const;

signals:
    void StatusesChanged();

private:
    struct TEntry;
    std::int64_t Now() const;
    void TakeUsage(TEntry& entry, std::int64_t now);
    void Recompute(std::int64_t now);
    void Warn(TEntry& entry, const TLimitStatus& status, int threshold);

    TTrafficHistory* history = nullptr;
    QString limitsPath;
    std::function<void(const QString& message)> onProblem;
    std::vector<TEntry> entries;
    QList<TLimitStatus> statuses;
    std::int64_t lastUpdate = 0;
    bool updated = false;
    // The local day of the last Update and its span.
    QDate today;
    THourBucket::TRange todaySpan;
    bool recomputing = false;
    // Update was called: the meter ticks and its history can be read.
    bool ticking = false;
    // What was warned of in this run, by limit name, period start and
    // threshold: kept across SetLimits, and the only record when the
    // history cannot be written.
    std::set<std::tuple<QString, std::int64_t, int>> given;
    // Shared with the notification threads, so that a reply arriving after
    // this object is gone goes nowhere.
    std::shared_ptr<class TNotifyReplies> replies;
};

} // namespace kz
