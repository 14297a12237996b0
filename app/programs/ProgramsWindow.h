#pragma once

#include <cstdint>
#include <vector>

#include <QHash>
#include <QIcon>
#include <QWidget>

#include "NetFunctions.h"
#include "ProgramRows.h"

class QComboBox;
class QLabel;
class QTreeWidget;

namespace kz {

class TProgramHistorySource;

// "Network Use by Program": a table of the programs that used the network,
// each with its icon, name, download and upload rate of the last tick (in
// the meter's rate unit) and its bytes today or over the last 30 days, the
// fastest first. A program not seen in the last few ticks (ended, or
// quiet) stays with its bytes, greyed; the pointer resting on a row tells
// the program's cgroup or executable. The bytes the meter could not put a
// name to, and other users' sockets, are rows too.
//
// It works only while shown: a tick that arrives while it is hidden is not
// looked at (the history records the ticks on its own).
class TProgramsWindow : public QWidget {
    Q_OBJECT
public:
    explicit TProgramsWindow(QWidget* parent = nullptr);

    static constexpr int LongPeriodDays = 30;
    enum TColumn { ColName, ColDownRate, ColUpRate, ColDown, ColUp, ColumnCount };

    // The history the totals come from, or none (then only the rates of
    // this run show); it must outlive the window or be replaced first.
    void SetSource(const TProgramHistorySource* source);
    // The unit the rates are written in (the labels' bytes or bits).
    void SetRateUnit(TRateUnit unit);
    // One tick of per-program traffic, taken over intervalMs milliseconds.
    void AddTick(const TProgramTick& tick, std::uint64_t intervalMs = 1000);
    // Reads the history and fills the table again.
    void Refresh();
    // The days the totals cover: 1 (today) or LongPeriodDays.
    int PeriodDays() const;

    QComboBox* cbxPeriod = nullptr;
    QTreeWidget* tvwPrograms = nullptr;
    QLabel* lblNoHistory = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QIcon IconFor(const TProgramRow& row);
    QString HintFor(const TProgramRow& row) const;
    void SetHeaders();

    const TProgramHistorySource* source = nullptr;
    TRateUnit unit = TRateUnit::Bytes;
    TProgramRows rows;
    // Icons by the desktop file's Icon value; the row's key for the
    // generic ones. Cleared when it grows past the rows shown.
    QHash<QString, QIcon> icons;
};

} // namespace kz
