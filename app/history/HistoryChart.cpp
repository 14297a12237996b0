/*
 * Lays out and paints the traffic bar chart and answers pointer events over it. SetTotals and
 * SetRecordStart store the data, SetTotals also picks the scale, and each asks for a repaint only
 * when something changed. paintEvent draws the bars and then the labels, with every rectangle
 * worked out anew from PlotRect, which rests on the label room that MeasureLabels fills. The
 * hovered index is the only pointer state; moves set it, and leaving, hiding or a shorter list of
 * totals clears it.
 */
#include "HistoryChart.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "NetFunctions.h"

namespace kz {

namespace {

// Space kept right of the plot, so that the newest bar does not touch the widget's edge.
constexpr int rightMargin = 8;
constexpr int labelGap = 4; // between the plot and the texts around it
// Least free space between neighbouring axis labels, and between a span label and the next one
// drawn to its right.
constexpr int minimumLabelSpace = 6;

} // namespace

// Tries every step of every unit in order and takes the first that reaches largest. For largest =
// 3,000,000 bytes, 500 KB (512,000) and 2 MB (2,097,152) fall short and 5 MB (5,242,880) is the
// first to reach it, giving "5 MB". For largest = 0 the very first step, 1 KB, is taken.
THistoryScale HistoryScaleFor(std::uint64_t largest) {
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    static constexpr std::uint64_t steps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500};
    std::uint64_t unit = 1024;
    for (const char* name : units) {
        for (std::uint64_t step : steps)
            if (step * unit >= largest)
                return {step * unit, QStringLiteral("%1 %2").arg(step).arg(QLatin1String(name))};
        unit *= 1024;
    }
    // Here the scale's top equals the largest total, so the tallest bar fills the plot exactly.
    return {largest, FormatBytes(largest)};
}

QDate HistoryRecordStart(const QVector<THistoryTotal>& days, const QVector<THistoryTotal>& months) {
    const auto hasBytes = [](const THistoryTotal& t) { return t.Down != 0 || t.Up != 0; };
    // Today is the last daily entry, or else the first day of the last month, or else invalid.
    const QDate today = !days.isEmpty()     ? days.last().Period
                        : !months.isEmpty() ? months.last().Period
                                            : QDate();
    const auto firstDay = std::find_if(days.begin(), days.end(), hasBytes);
    const auto firstMonth = std::find_if(months.begin(), months.end(), hasBytes);
    if (firstMonth == months.end())
        return firstDay != days.end() ? firstDay->Period : today;
    if (firstDay == days.end())
        return firstMonth->Period; // before the days read
    // Bytes in an earlier month, or in the same month before the days read,
    // put the start before the first day with bytes.
    const QDate month = firstMonth->Period;
    // A month with bytes before the month of the first day with bytes means the record began in
    // that month.
    if (month < QDate(firstDay->Period.year(), firstDay->Period.month(), 1))
        return month;
    // Same month: sum the days read in it, to see whether the month holds bytes that those days do
    // not.
    std::uint64_t down = 0, up = 0;
    for (const THistoryTotal& day : days)
        if (day.Period.year() == month.year() && day.Period.month() == month.month()) {
            down += day.Down;
            up += day.Up;
        }
    // Either channel counts. For example, days read from 5 March, first bytes on 10 March: if
    // March's total exceeds those days' sum, bytes fell before 5 March and the start is 1 March;
    // else it is 10 March.
    return firstMonth->Down > down || firstMonth->Up > up ? month : firstDay->Period;
}

THistoryChart::THistoryChart(TPeriod period, QWidget* parent)
    : QWidget(parent), period(period), scale(HistoryScaleFor(0)) {
    // Tracking lets moves without a pressed button update the hovered slot.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    MeasureLabels();
}

void THistoryChart::MeasureLabels() {
    const QFontMetrics fm = fontMetrics();
    // Wide enough for any scale text, so that the plot does not move when
    // the scale changes.
    room.Left = fm.horizontalAdvance(QStringLiteral("500 MB")) + 2 * labelGap;
    // Half a line above the plot, so that the scale's top text, centred on the plot's top row, is
    // not clipped.
    room.Top = fm.height() / 2 + 2;
    // Two text rows below the plot, the axis labels and the span labels under them, each with its
    // gap.
    room.Bottom = 2 * fm.height() + 2 * labelGap;
    // A two-digit day number is the widest day label; the month chart also measures every short
    // month name of the locale.
    room.WidestLabel = fm.horizontalAdvance(QStringLiteral("88"));
    if (period == TPeriod::Month)
        for (int month = 1; month <= 12; ++month)
            room.WidestLabel = std::max(
                room.WidestLabel,
                fm.horizontalAdvance(QLocale().standaloneMonthName(month, QLocale::ShortFormat)));
}

void THistoryChart::changeEvent(QEvent* event) {
    // Both change the width of texts or the month names, so the room is measured again before the
    // repaint.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange) {
        MeasureLabels();
        update();
    }
    QWidget::changeEvent(event);
}

void THistoryChart::SetTotals(const QVector<THistoryTotal>& newTotals) {
    // Equal totals change nothing, so the scale and the hover stay and no repaint is asked for.
    if (newTotals == totals)
        return;
    totals = newTotals;
    std::uint64_t largest = 0;
    for (const THistoryTotal& total : totals)
        largest = std::max({largest, total.Down, total.Up});
    scale = HistoryScaleFor(largest);
    // A hovered index past the new end would point at no period.
    if (hovered >= totals.size())
        hovered = -1;
    update();
}

void THistoryChart::SetRecordStart(const QDate& first) {
    if (first == recordStart)
        return;
    recordStart = first;
    update();
}

bool THistoryChart::Recorded(int index) const {
    // Indices out of range and an invalid start count as recorded.
    if (index < 0 || index >= totals.size() || !recordStart.isValid())
        return true;
    const QDate begin = totals[index].Period;
    // A month is on record when its last day is on or after the start: with a start of 10 March,
    // March (ending 31 March) is on record and February is not.
    const QDate end = period == TPeriod::Day ? begin : begin.addMonths(1).addDays(-1);
    return end >= recordStart;
}

void THistoryChart::SetColors(const QColor& down, const QColor& up, const QColor& back,
                              const QColor& grid) {
    if (down == downColor && up == upColor && back == backColor && grid == gridColor)
        return;
    downColor = down;
    upColor = up;
    backColor = back;
    gridColor = grid;
    update();
}

QRect THistoryChart::PlotRect() const {
    // Width and height are at least one pixel, so the divisions in PeriodAt and BarHeight never
    // divide by zero.
    return QRect(room.Left, room.Top, std::max(1, width() - room.Left - rightMargin),
                 std::max(1, height() - room.Top - room.Bottom));
}

QRect THistoryChart::SlotRect(int index) const {
    const QRect plot = PlotRect();
    const int n = std::max<int>(1, totals.size());
    // Slot edges come from index * width / n, so widths differ by at most a pixel yet fill the
    // plot without a gap: width 100 with 30 slots gives edges 0, 3, 6, 10.
    const int x0 = plot.left() + index * plot.width() / n;
    const int x1 = plot.left() + (index + 1) * plot.width() / n;
    return QRect(x0, plot.top(), x1 - x0, plot.height());
}

QRect THistoryChart::BarColumn(int index, int channel) const {
    const QRect slot = SlotRect(index);
    // A fifth of the slot stays free between neighbouring pairs.
    const int gap = std::max(1, slot.width() / 5);
    const int barWidth = std::max(1, (slot.width() - gap) / 2);
    const int x = slot.left() + (slot.width() - 2 * barWidth) / 2 + channel * barWidth;
    return QRect(x, slot.top(), barWidth, slot.height());
}

int THistoryChart::BarHeight(std::uint64_t bytes) const {
    // Zero bytes draw nothing; a zero top is guarded so the division below is never by zero.
    if (bytes == 0 || scale.Top == 0)
        return 0;
    const double share = static_cast<double>(bytes) / static_cast<double>(scale.Top);
    const int rows = PlotRect().height();
    // Any traffic at all shows as at least one row.
    return std::clamp(static_cast<int>(std::lround(share * rows)), 1, rows);
}

int THistoryChart::PeriodAt(const QPoint& pos) const {
    const QRect plot = PlotRect();
    // Points beside or above the plot give -1; points below it, over the labels, still find their
    // slot.
    if (totals.isEmpty() || pos.x() < plot.left() || pos.x() > plot.right() || pos.y() < plot.top())
        return -1;
    const int index =
        static_cast<int>(std::int64_t{pos.x() - plot.left()} * totals.size() / plot.width());
    return std::clamp<int>(index, 0, totals.size() - 1);
}

QString THistoryChart::PeriodText(int index) const {
    if (index < 0 || index >= totals.size())
        return {};
    const THistoryTotal& total = totals[index];
    const QLocale locale;
    // Days use the locale's long date, months the full month name and year.
    const QString date = period == TPeriod::Day
                             ? locale.toString(total.Period, QLocale::LongFormat)
                             : locale.toString(total.Period, QStringLiteral("MMMM yyyy"));
    if (!Recorded(index))
        return date + QStringLiteral("\nNo record");
    return date + QStringLiteral("\nDownload: ") + FormatBytes(total.Down) +
           QStringLiteral("\nUpload: ") + FormatBytes(total.Up);
}

QString THistoryChart::AxisLabel(int index) const {
    // No bounds check: callers pass only indices of existing totals.
    const QDate date = totals[index].Period;
    if (period == TPeriod::Day)
        return QString::number(date.day());
    return QLocale().standaloneMonthName(date.month(), QLocale::ShortFormat);
}

QString THistoryChart::SpanLabel(int index) const {
    const QDate date = totals[index].Period;
    if (period == TPeriod::Day) {
        // Day chart: the month at the first slot and at each first of a month; the month chart
        // marks the year at the first slot and at each January.
        if (index == 0 || date.day() == 1)
            return QLocale().standaloneMonthName(date.month(), QLocale::ShortFormat);
        return {};
    }
    if (index == 0 || date.month() == 1)
        return QString::number(date.year());
    return {};
}

int THistoryChart::LabelStep() const {
    const int slotWidth = PlotRect().width() / std::max<int>(1, totals.size());
    int step = 1;
    // The step grows until that many slots are wider than the widest label plus the least space,
    // but not past the count: a 300-pixel plot of 30 days gives 10-pixel slots, and a 14-pixel
    // label needs 20, so step 2.
    while (step < totals.size() && step * slotWidth < room.WidestLabel + minimumLabelSpace)
        ++step;
    return step;
}

void THistoryChart::SetHovered(int index) {
    if (index == hovered)
        return;
    hovered = index;
    update();
}

void THistoryChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintBars(p);
    PaintLabels(p);
}

void THistoryChart::PaintBars(QPainter& p) const {
    const QRect plot = PlotRect();
    p.fillRect(plot, backColor);
    // The highlight comes first so that hatching, grid and bars are drawn over it.
    if (hovered >= 0)
        p.fillRect(SlotRect(hovered), gridColor);
    // Periods before the record began are hatched: no bars, no zero.
    for (int i = 0; i < totals.size(); ++i)
        if (!Recorded(i))
            p.fillRect(SlotRect(i), QBrush(gridColor, Qt::BDiagPattern));
    // Quarters of the scale, the top one included.
    p.setPen(gridColor);
    for (int quarter = 0; quarter < 4; ++quarter) {
        // Lines at 0, 1/4, 1/2 and 3/4 of the height from the top; zero, below the bottom row,
        // gets none.
        const int y = plot.top() + quarter * plot.height() / 4;
        p.drawLine(plot.left(), y, plot.right(), y);
    }
    for (int i = 0; i < totals.size(); ++i) {
        const std::uint64_t bytes[2] = {totals[i].Down, totals[i].Up};
        const QColor colors[2] = {downColor, upColor};
        for (int channel = 0; channel < 2; ++channel) {
            const QRect column = BarColumn(i, channel);
            const int h = BarHeight(bytes[channel]);
            if (h > 0)
                p.fillRect(QRect(column.left(), plot.bottom() + 1 - h, column.width(), h),
                           colors[channel]);
        }
    }
}

void THistoryChart::PaintLabels(QPainter& p) const {
    const QRect plot = PlotRect();
    const QFontMetrics fm = fontMetrics();
    p.setPen(palette().color(QPalette::WindowText));
    // The scale column runs from the widget's left edge to a gap before the plot; its texts sit
    // right-aligned, centred on the top and the bottom row.
    const QRect scaleColumn(0, 0, plot.left() - labelGap, fm.height());
    p.drawText(scaleColumn.translated(0, plot.top() - fm.height() / 2),
               Qt::AlignRight | Qt::AlignVCenter, scale.Text);
    p.drawText(scaleColumn.translated(0, plot.bottom() - fm.height() / 2),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    if (totals.isEmpty())
        return;

    const int step = LabelStep();
    const int labelTop = plot.bottom() + 1 + labelGap;
    const int last = totals.size() - 1;
    // Labels are placed from the newest backwards by the step, so the newest always has one and
    // the oldest may not.
    for (int i = last; i >= 0; i -= step) {
        const QRect slot = SlotRect(i);
        const QString text = AxisLabel(i);
        const int w = fm.horizontalAdvance(text);
        p.drawText(QRect(slot.center().x() - w / 2 - 1, labelTop, w + 2, fm.height()),
                   Qt::AlignCenter, text);
    }
    // Month or year names from the right, each where its span begins; one
    // that would run into its right neighbour is left out.
    const int spanTop = labelTop + fm.height();
    // The limit starts at the widget's right edge and moves to the left edge of each span label
    // drawn; a label whose text and space would pass it is skipped.
    int limit = width();
    for (int i = last; i >= 0; --i) {
        const QString text = SpanLabel(i);
        if (text.isEmpty())
            continue;
        const int left = SlotRect(i).left();
        const int w = fm.horizontalAdvance(text);
        if (left + w + minimumLabelSpace > limit)
            continue;
        p.drawText(QRect(left, spanTop, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        limit = left;
    }
}

bool THistoryChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = PeriodAt(help->pos());
        if (index >= 0) {
            // Passing the slot's rectangle lets the tooltip go once the pointer leaves that slot.
            QToolTip::showText(help->globalPos(), PeriodText(index), this, SlotRect(index));
        } else {
            QToolTip::hideText();
            // Outside any slot the tip is hidden and the event ignored; both branches still report
            // it handled.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void THistoryChart::mouseMoveEvent(QMouseEvent* event) {
    // The floating pointer position is rounded to whole pixels before the slot lookup.
    SetHovered(PeriodAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void THistoryChart::leaveEvent(QEvent* event) {
    SetHovered(-1);
    QWidget::leaveEvent(event);
}

void THistoryChart::hideEvent(QHideEvent* event) {
    // A window closed under the pointer sends no leave; it must not open
    // again with a period lit that nobody points at.
    SetHovered(-1);
    QWidget::hideEvent(event);
}

QSize THistoryChart::sizeHint() const {
    return QSize(640, 200);
}

QSize THistoryChart::minimumSizeHint() const {
    // Small enough for the window to fit a 1024 x 600 screen at 150 %.
    return QSize(240, 90);
}

} // namespace kz
