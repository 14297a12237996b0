#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace kz {

// Bytes moved today, down and up, by the interface the meter watches.
struct TTodayTotals {
    QString Interface; // the kernel's name, or "all" for the sum
    std::uint64_t Down = 0;
    std::uint64_t Up = 0;
};

// The tray icon's tooltip: the two rates as the labels show them, today's
// totals when the history knows them, and the hint to the menu last:
//
//   Download: 1.23 MB/s
//   Upload: 45.00 KB/s
//   Today on eth0: 1.20 GB down, 300.00 MB up
//   Mostly: Firefox ESR
//   Right Click to Show Menu
//
// The "Mostly:" line names the program that carried more than half of the
// last tick's traffic, when one did.
QString TrayToolTipText(const QString& downRate, const QString& upRate,
                        const std::optional<TTodayTotals>& today,
                        const std::optional<QString>& mostly = std::nullopt);

// The hint that ends every tooltip, and the whole tooltip before the first
// tick.
QString TrayMenuHint();

} // namespace kz
