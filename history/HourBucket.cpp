#include "HourBucket.h"

#include <QDateTime>

namespace kz {

std::int64_t THourBucket::HourStart(std::int64_t utcSeconds, const QTimeZone& zone) {
    // Clocks change only on whole local hours in the zones we meet, so the
    // hour began as many seconds ago as the local clock is past it.
    const QTime local = QDateTime::fromSecsSinceEpoch(utcSeconds, zone).time();
    return utcSeconds - (local.minute() * 60 + local.second());
}

QDate THourBucket::LocalDay(std::int64_t utcSeconds, const QTimeZone& zone) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, zone).date();
}

THourBucket::TRange THourBucket::DayRange(QDate day, const QTimeZone& zone) {
    return {day.startOfDay(zone).toSecsSinceEpoch(),
            day.addDays(1).startOfDay(zone).toSecsSinceEpoch()};
}

THourBucket::TRange THourBucket::MonthRange(QDate day, const QTimeZone& zone) {
    const QDate first(day.year(), day.month(), 1);
    return {first.startOfDay(zone).toSecsSinceEpoch(),
            first.addMonths(1).startOfDay(zone).toSecsSinceEpoch()};
}

} // namespace kz
