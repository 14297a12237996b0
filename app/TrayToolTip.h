#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>

#include "LimitStatus.h"

namespace kz {

// Bytes moved today, down and up, by the interface the meter watches.
struct TTodayTotals {
    QString Interface; // the kernel's name, or "all" for the sum
    std::uint64_t Down = 0;
    std::uint64_t Up = 0;
};

// The tray icon's tooltip: the two rates as the labels show them, today's
// totals when the history knows them, then one line per note (a data
// limit's state, a warning, a metered connection), and the hint to the menu
// last:
//
//   Download: 1.23 MB/s
//   Upload: 45.00 KB/s
//   Today on eth0: 1.20 GB down, 300.00 MB up
//   Mobile: 31.2 of 50 GB (62 %), 9 days left, on track for 47 GB
//   Right Click to Show Menu
//
// An empty note takes no line.
QString TrayToolTipText(const QString& downRate, const QString& upRate,
                        const std::optional<TTodayTotals>& today, const QStringList& notes = {});

// The tooltip's notes for the data limits: each limit's line, followed by
// the warning the desktop could not show for it, if any.
QStringList LimitNotes(const QList<TLimitStatus>& statuses);

// The note naming the program that carried more than half of the last
// tick's traffic: "Mostly: Firefox ESR".
QString MostlyNote(const QString& program);

// The note for a connection that NetworkManager marks as metered.
QString MeteredConnectionNote();

// The hint that ends every tooltip, and the whole tooltip before the first
// tick.
QString TrayMenuHint();

} // namespace kz
