/*
 * Builds the Programs window and keeps its table in step with TProgramRows. Ticks are taken only
 * while the window is visible. Each tick, and also showing the window or changing the period, rate
 * unit or source, calls Refresh. Refresh asks the source for the chosen period's daily totals,
 * gets the sorted rows and writes them over the existing tree items. Hiding the window makes the
 * rows forget the ticks, so a reopened window shows no stale rates. Icons come through a cache
 * that is emptied all at once when it grows.
 */
#include "ProgramsWindow.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ProgramSource.h"

namespace kz {

TProgramsWindow::TProgramsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmPrograms"));
    setWindowTitle(QStringLiteral("Network Use by Program"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Totals of:"), this);
    cbxPeriod = new QComboBox(this);
    cbxPeriod->setObjectName(QStringLiteral("cbxPeriod"));
    // Each entry's data is its day count, 1 or LongPeriodDays, which PeriodDays reads back.
    cbxPeriod->addItem(QStringLiteral("Today"), 1);
    cbxPeriod->addItem(QStringLiteral("The last %1 days").arg(LongPeriodDays), LongPeriodDays);
    caption->setBuddy(cbxPeriod);
    bar->addWidget(caption);
    bar->addWidget(cbxPeriod);
    bar->addStretch();
    lblNoHistory = new QLabel(QStringLiteral("No traffic history is kept: the totals are "
                                             "missing."),
                              this);
    lblNoHistory->setObjectName(QStringLiteral("lblNoHistory"));
    layout->addLayout(bar);
    layout->addWidget(lblNoHistory);

    tvwPrograms = new QTreeWidget(this);
    tvwPrograms->setObjectName(QStringLiteral("tvwPrograms"));
    tvwPrograms->setColumnCount(ColumnCount);
    tvwPrograms->setRootIsDecorated(false);
    tvwPrograms->setUniformRowHeights(true);
    tvwPrograms->setSortingEnabled(false); // kept sorted by rate here
    tvwPrograms->setSelectionMode(QAbstractItemView::SingleSelection);
    tvwPrograms->header()->setStretchLastSection(false);
    tvwPrograms->header()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    // Every column from ColDownRate on holds numbers and is sized to its content; only the name
    // column stretches.
    for (int column = ColDownRate; column < ColumnCount; ++column)
        tvwPrograms->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    layout->addWidget(tvwPrograms);
    SetHeaders();
    // The headers are rewritten before the refill so the totals' labels name the new period.
    connect(cbxPeriod, &QComboBox::currentIndexChanged, this, [this] {
        SetHeaders();
        Refresh();
    });
    // Shows the missing-history label from the start. It does not refresh, because the window is
    // not yet visible.
    SetSource(nullptr);
    resize(720, 360);
}

void TProgramsWindow::SetHeaders() {
    const QString period =
        PeriodDays() == 1 ? QStringLiteral("today") : QStringLiteral("%1 days").arg(PeriodDays());
    tvwPrograms->setHeaderLabels({QStringLiteral("Program"), QStringLiteral("Download"),
                                  QStringLiteral("Upload"), QStringLiteral("Down, %1").arg(period),
                                  QStringLiteral("Up, %1").arg(period)});
    for (int column = ColDownRate; column < ColumnCount; ++column)
        tvwPrograms->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

int TProgramsWindow::PeriodDays() const {
    return cbxPeriod->currentData().toInt();
}

void TProgramsWindow::SetSource(const TProgramHistorySource* history) {
    source = history;
    lblNoHistory->setVisible(source == nullptr);
    // A hidden window skips the read, since showEvent refreshes anyway.
    if (isVisible())
        Refresh();
}

void TProgramsWindow::SetRateUnit(TRateUnit rateUnit) {
    if (unit == rateUnit)
        return;
    unit = rateUnit;
    if (isVisible())
        Refresh();
}

void TProgramsWindow::AddTick(const TProgramTick& tick, std::uint64_t intervalMs) {
    // Ticks that arrive while the window is hidden are dropped, not queued, so the rates and
    // active marks cover only the time it was open.
    if (!isVisible())
        return;
    rows.AddTick(tick, intervalMs);
    Refresh();
}

void TProgramsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void TProgramsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // After this, the next show lists no program as active until new ticks arrive.
    rows.ForgetTicks();
}

QIcon TProgramsWindow::IconFor(const TProgramRow& row) {
    // The remainder has an icon of its own: it is no program.
    const bool remainder = row.Kind == TProgramKind::Unattributed;
    // The unattributed row is cached under one fixed key; every other row is cached under its icon
    // value.
    const QString name = remainder ? QStringLiteral(":unattributed") : row.Icon;
    const auto found = icons.constFind(name);
    if (found != icons.constEnd())
        return *found;
    // A desktop file's Icon is a theme name or an absolute path.
    QIcon icon;
    if (remainder)
        icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
    else if (QDir::isAbsolutePath(name))
        icon = QIcon(name);
    else if (!name.isEmpty())
        icon = QIcon::fromTheme(name);
    // A name that loads no icon or one with no available sizes, the empty name included, falls
    // back to the theme's executable icon, or to the style's computer icon when the theme has
    // none.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                style()->standardIcon(QStyle::SP_ComputerIcon));
    // The cap follows the rows shown: with 10 rows the cache is emptied once it passes 4*10+64 =
    // 104 entries. It is emptied before the insert, so the new icon is still kept.
    if (icons.size() > 4 * tvwPrograms->topLevelItemCount() + 64)
        icons.clear();
    icons.insert(name, icon);
    return icon;
}

QString TProgramsWindow::HintFor(const TProgramRow& row) const {
    QString hint;
    switch (row.Kind) {
    case TProgramKind::Unattributed:
        hint = QStringLiteral("Bytes of the interface that no socket accounts for: UDP (QUIC, "
                              "calls, DNS), headers, connections shorter than a tick.");
        // The excess line is added only when, in the last tick, the sockets counted more than the
        // interface in either direction.
        if (rows.OverDown() != 0 || rows.OverUp() != 0)
            hint += QStringLiteral("\nIn the last tick the programs' sockets counted more than "
                                   "the interface: %1 down, %2 up.")
                        .arg(FormatBytes(rows.OverDown()), FormatBytes(rows.OverUp()));
        break;
    case TProgramKind::OtherUsers:
        hint = QStringLiteral("Sockets of other users; their programs are not shown.");
        break;
    default:
        // A program shows its detail, or its key when no detail has been kept.
        hint = row.Detail.isEmpty() ? row.Key : row.Detail;
        break;
    }
    // The inactive note is added for every kind, including the remainder and the other users' row.
    // The text counts ActiveTicks as seconds.
    if (!row.Active)
        hint += QStringLiteral("\nNo traffic in the last %1 seconds: ended or quiet.")
                    .arg(TProgramRows::ActiveTicks);
    return hint;
}

void TProgramsWindow::Refresh() {
    // Without a source the totals are empty, so only programs from the recent ticks appear.
    const std::vector<TProgramRow> list =
        rows.Rows(source ? source->ProgramDailyTotals(PeriodDays()) : QVector<TProgramTotal>());
    // The items are kept and written over, so that the selection and the
    // scroll position survive the tick.
    while (tvwPrograms->topLevelItemCount() > static_cast<int>(list.size()))
        delete tvwPrograms->takeTopLevelItem(tvwPrograms->topLevelItemCount() - 1);
    // Surplus items were deleted from the end above, and missing ones are appended here, so item i
    // always shows row i of the sorted list.
    while (tvwPrograms->topLevelItemCount() < static_cast<int>(list.size()))
        tvwPrograms->addTopLevelItem(new QTreeWidgetItem);
    // Inactive rows use the palette's disabled text brush, which greys them.
    const QBrush active = palette().brush(QPalette::Active, QPalette::Text);
    const QBrush ended = palette().brush(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const TProgramRow& row = list[static_cast<std::size_t>(i)];
        QTreeWidgetItem* item = tvwPrograms->topLevelItem(i);
        // The row's key goes into the name column's UserRole, since an item is reused for whatever
        // row lands at its position.
        item->setData(ColName, Qt::UserRole, row.Key);
        item->setText(ColName, row.Name);
        item->setIcon(ColName, IconFor(row));
        item->setText(ColDownRate, FormatRate(row.DownRate, unit));
        item->setText(ColUpRate, FormatRate(row.UpRate, unit));
        item->setText(ColDown, FormatBytes(row.Down));
        item->setText(ColUp, FormatBytes(row.Up));
        const QString hint = HintFor(row);
        for (int column = 0; column < ColumnCount; ++column) {
            // Every column gets the same tooltip and foreground, so hovering anywhere on the row
            // shows the hint.
            item->setToolTip(column, hint);
            item->setForeground(column, row.Active ? active : ended);
            if (column != ColName)
                item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

} // namespace kz
