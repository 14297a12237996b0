/*
 * Builds the tray icon's tooltip as newline-separated lines: the download and upload rates, an
 * optional line with today's totals, an optional "Mostly:" line, and always the menu hint last.
 */
#include "TrayToolTip.h"

#include "HistorySource.h"
#include "NetFunctions.h"

namespace kz {

QString TrayMenuHint() {
    return QStringLiteral("Right Click to Show Menu");
}

QString TrayToolTipText(const QString& downRate, const QString& upRate,
                        const std::optional<TTodayTotals>& today,
                        const std::optional<QString>& mostly) {
    QString text = QStringLiteral("Download: %1\nUpload: %2\n").arg(downRate, upRate);
    if (today) {
        // The interface that equals THistorySource::AllName() is the sum of all interfaces, so its
        // line says only "Today"; any other interface is named, as in "Today on eth0".
        const QString where = today->Interface == THistorySource::AllName()
                                  ? QStringLiteral("Today")
                                  : QStringLiteral("Today on %1").arg(today->Interface);
        text += QStringLiteral("%1: %2 down, %3 up\n")
                    .arg(where, FormatBytes(today->Down), FormatBytes(today->Up));
    }
    if (mostly)
        text += QStringLiteral("Mostly: %1\n").arg(*mostly);
    // The hint is added without a trailing newline, so the tooltip ends on it.
    return text + TrayMenuHint();
}

} // namespace kz
