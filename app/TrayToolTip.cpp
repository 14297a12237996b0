#include "TrayToolTip.h"

#include "HistorySource.h"
#include "NetFunctions.h"

namespace kz {

QString TrayMenuHint() {
    return QStringLiteral("Right Click to Show Menu");
}

QString TrayToolTipText(const QString& downRate, const QString& upRate,
                        const std::optional<TTodayTotals>& today, const QStringList& notes) {
    QString text = QStringLiteral("Download: %1\nUpload: %2\n").arg(downRate, upRate);
    if (today) {
        const QString where = today->Interface == THistorySource::AllName()
                                  ? QStringLiteral("Today")
                                  : QStringLiteral("Today on %1").arg(today->Interface);
        text += QStringLiteral("%1: %2 down, %3 up\n")
                    .arg(where, FormatBytes(today->Down), FormatBytes(today->Up));
    }
    for (const QString& note : notes)
        if (!note.isEmpty())
            text += note + QLatin1Char('\n');
    return text + TrayMenuHint();
}

QStringList LimitNotes(const QList<TLimitStatus>& statuses) {
    QStringList notes;
    for (const TLimitStatus& status : statuses) {
        notes << LimitStatus::Line(status);
        if (!status.UnshownWarning.isEmpty())
            notes << status.UnshownWarning;
    }
    return notes;
}

QString MostlyNote(const QString& program) {
    return QStringLiteral("Mostly: %1").arg(program);
}

QString MeteredConnectionNote() {
    return QStringLiteral("Metered connection");
}

} // namespace kz
