#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include "Colors.h"
#include "HistorySource.h"
#include "LimitStatus.h"

class QComboBox;
class QLabel;
class QStackedWidget;

namespace kz {

class THistoryChart;
class TLimitBar;

// The traffic history window: today's and this month's totals in one line,
// a box to pick the interface, and two bar charts, the last 30 days and the
// last 12 months, in the meter's colours. It reads the history when it is
// shown, when another interface is picked and once a minute while it stays
// visible; never on the meter's tick. Without a history it says so instead.
//
// Above them, while data limits exist, one bar per limit: the current
// period's usage against the limit, as the meter's limit watch last
// computed it (handed in by SetLimits, never read from the history here).
class THistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit THistoryWindow(QWidget* parent = nullptr);

    static constexpr int Days = 30;
    static constexpr int Months = 12;
    static constexpr int ReloadIntervalMs = 60 * 1000;

    // The history to show, or none; it must outlive the window or be
    // replaced before it goes.
    void SetSource(const THistorySource* source);
    // The meter's download, upload, graph background and grid colours.
    void SetColors(TColor down, TColor up, TColor back, TColor grid);
    // Shows an interface (a kernel name, or THistorySource::AllName()); it is listed
    // even while nothing has been recorded for it.
    void SelectInterface(const QString& name);
    QString SelectedInterface() const { return interfaceName; }
    // Reads the history afresh.
    void Reload();
    // The data limits' statuses, one bar each; none hides the section.
    void SetLimits(const QList<TLimitStatus>& statuses);
    QList<TLimitBar*> LimitBars() const { return limitBars; }
    const QTimer& ReloadTimer() const { return reloadTimer; }

    QLabel* lblTotals = nullptr;
    QComboBox* cbxInterface = nullptr;
    THistoryChart* chtDays = nullptr;
    THistoryChart* chtMonths = nullptr;
    QLabel* lblNoHistory = nullptr;
    QWidget* pnlLimits = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* CreateHistoryPage();
    // Lists the source's interfaces, keeping the one shown selected.
    void FillInterfaces();
    void cbxInterfaceChange(int index);
    void ShowTotals();

    const THistorySource* source = nullptr;
    QString interfaceName = THistorySource::AllName();
    QStackedWidget* pages = nullptr;
    QWidget* pgHistory = nullptr;
    QLabel* lblDownLegend = nullptr;
    QLabel* lblUpLegend = nullptr;
    QTimer reloadTimer;
    QList<TLimitBar*> limitBars;
    QColor barBack = Qt::black;
};

} // namespace kz
