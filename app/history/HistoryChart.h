#pragma once

#include <cstdint>

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

#include "HistorySource.h"

namespace kz {

// The top of a chart's scale: the smallest of 1, 2, 5, 10, 20, 50, 100, 200
// and 500 KB, then the same in MB, GB and TB, that holds the largest total
// (1 KB when there is nothing to show), with its text ("500 MB"). Beyond
// 500 TB the largest total itself, as FormatBytes writes it.
struct THistoryScale {
    std::uint64_t Top = 0;
    QString Text;
};
THistoryScale HistoryScaleFor(std::uint64_t largest);

// The first day the history holds, as far as the totals read tell: the first
// day with bytes, or the first day of the first month with bytes when the
// days read do not reach back to it. The history keeps only hours with
// traffic, so days before that are days without a record, not days without
// traffic. Today at the latest, since the meter records it now; invalid
// when both lists are empty. The lists are one entry per day and per month,
// oldest first, ending today and this month.
QDate HistoryRecordStart(const QVector<THistoryTotal>& days, const QVector<THistoryTotal>& months);

// A bar chart of daily or monthly traffic totals: one slot per period, the
// oldest on the left, with the download and upload bars side by side in it
// over the meter's graph background. Below the slots stand the day numbers
// or month names (every one that has room, the newest always), and under
// them the month or the year where it begins; the scale's top is written at
// the left. Hovering a slot highlights it and tells its date and totals.
class THistoryChart : public QWidget {
    Q_OBJECT
public:
    enum class TPeriod { Day, Month };

    explicit THistoryChart(TPeriod period, QWidget* parent = nullptr);

    void SetTotals(const QVector<THistoryTotal>& totals);
    const QVector<THistoryTotal>& Totals() const { return totals; }
    // The first day on record: periods that end before it have no record and
    // are shown so (hatched, "No record"), not as periods without traffic.
    // An invalid date puts every period on record.
    void SetRecordStart(const QDate& first);
    QDate RecordStart() const { return recordStart; }
    bool Recorded(int index) const;
    const THistoryScale& Scale() const { return scale; }
    void SetColors(const QColor& down, const QColor& up, const QColor& back, const QColor& grid);

    // Where the bars stand: the scale's top is the plot's top row, zero lies
    // just below its bottom row.
    QRect PlotRect() const;
    // The full-height column of one bar of a period (channel 0 download,
    // 1 upload).
    QRect BarColumn(int index, int channel) const;
    // The period whose slot holds a point, or -1.
    int PeriodAt(const QPoint& pos) const;
    // The hover text of a period: its date, then the download and upload,
    // or that it has no record.
    QString PeriodText(int index) const;
    // The highlighted period under the pointer, -1 when none. It goes when
    // the pointer leaves the chart and when the chart is hidden.
    int Hovered() const { return hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The room the texts around the plot take in the widget's font: the
    // scale column on the left, the half line above, the two label rows
    // below, and the widest axis label. Measured when the chart is made and
    // again when its font or locale changes, not on every paint.
    struct TLabelRoom {
        int Left = 0;
        int Top = 0;
        int Bottom = 0;
        int WidestLabel = 0;
    };
    void MeasureLabels();

    QRect SlotRect(int index) const;
    int BarHeight(std::uint64_t bytes) const;
    QString AxisLabel(int index) const;
    // The month (for days) or the year (for months) where one begins, or
    // empty text.
    QString SpanLabel(int index) const;
    // Every how many slots a period is labelled, so that labels never touch.
    int LabelStep() const;
    void SetHovered(int index);
    void PaintBars(QPainter& p) const;
    void PaintLabels(QPainter& p) const;

    TPeriod period;
    QVector<THistoryTotal> totals;
    THistoryScale scale;
    QColor downColor = Qt::red;
    QColor upColor = Qt::green;
    QColor backColor = Qt::black;
    QColor gridColor = QColor(0x1F, 0x1F, 0x1F);
    int hovered = -1;
    QDate recordStart;
    TLabelRoom room;
};

} // namespace kz
