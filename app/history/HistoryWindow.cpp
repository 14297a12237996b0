/*
 * Builds the traffic history window and fills it from a THistorySource. A stack shows either the
 * history page or the no-history label; Reload picks between them, refills the interface list,
 * reads the daily and monthly totals into the two charts, sets their record start from those
 * totals and writes today's and this month's figures. Reload runs on every show and then on a
 * timer until the window hides; SetSource and SelectInterface reload only while it is visible. The
 * limits panel does not depend on the source and changes only through SetLimits.
 */
#include "HistoryWindow.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "HistoryChart.h"
#include "HistorySource.h"
#include "LimitBar.h"
#include "NetFunctions.h"

namespace kz {

namespace {

QLabel* Heading(const QString& text, QWidget* parent) {
    // A section heading: the label's own font made bold.
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QString LegendText(const QColor& color, const QString& caption) {
    // A filled square in the channel's colour before the caption, written as rich text.
    return QStringLiteral("<span style=\"color:%1\">&#x25A0;</span> %2").arg(color.name(), caption);
}

} // namespace

// A dialog-type window: the window system keeps it above the meter it
// belongs to (an ordinary window would not be transient for it). It can be
// made large, since the charts gain from room.
THistoryWindow::THistoryWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("Traffic History"));
    pages = new QStackedWidget(this);
    pgHistory = CreateHistoryPage();
    pages->addWidget(pgHistory);
    lblNoHistory = new QLabel(QStringLiteral("No traffic history is recorded."), this);
    lblNoHistory->setObjectName(QStringLiteral("lblNoHistory"));
    lblNoHistory->setAlignment(Qt::AlignCenter);
    pages->addWidget(lblNoHistory);
    // The no-history label stays in front until a Reload finds a source.
    pages->setCurrentWidget(lblNoHistory);
    pnlLimits = new QWidget(this);
    pnlLimits->setObjectName(QStringLiteral("pnlLimits"));
    auto* limits = new QVBoxLayout(pnlLimits);
    limits->setContentsMargins(0, 0, 0, 6);
    limits->addWidget(Heading(QStringLiteral("Data limits this period"), pnlLimits));
    // Hidden until SetLimits is given at least one status.
    pnlLimits->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlLimits);
    layout->addWidget(pages, 1);

    // Escape closes the window through an action added to it.
    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    reloadTimer.setInterval(ReloadIntervalMs);
    connect(&reloadTimer, &QTimer::timeout, this, &THistoryWindow::Reload);
    // Must follow CreateHistoryPage, since SetColors uses the charts and legend labels it makes.
    SetColors(clRed, clLime, clBlack, 0x1F1F1F);
    resize(720, 540);
}

QWidget* THistoryWindow::CreateHistoryPage() {
    auto* page = new QWidget(this);
    lblTotals = new QLabel(page);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    lblTotals->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* interfaceCaption = new QLabel(QStringLiteral("&Interface:"), page);
    cbxInterface = new QComboBox(page);
    cbxInterface->setObjectName(QStringLiteral("cbxInterface"));
    cbxInterface->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    interfaceCaption->setBuddy(cbxInterface);
    // activated comes only from the user's choice, not from setCurrentIndex, so refilling the list
    // does not call back into SelectInterface.
    connect(cbxInterface, &QComboBox::activated, this, &THistoryWindow::cbxInterfaceChange);
    lblDownLegend = new QLabel(page);
    lblUpLegend = new QLabel(page);

    chtDays = new THistoryChart(THistoryChart::TPeriod::Day, page);
    chtDays->setObjectName(QStringLiteral("chtDays"));
    chtMonths = new THistoryChart(THistoryChart::TPeriod::Month, page);
    chtMonths->setObjectName(QStringLiteral("chtMonths"));

    auto* choice = new QHBoxLayout;
    choice->addWidget(interfaceCaption);
    choice->addWidget(cbxInterface);
    choice->addStretch(1);
    choice->addWidget(lblDownLegend);
    choice->addSpacing(12);
    choice->addWidget(lblUpLegend);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblTotals);
    layout->addLayout(choice);
    layout->addSpacing(6);
    layout->addWidget(Heading(QStringLiteral("Last 30 days"), page));
    layout->addWidget(chtDays, 1);
    layout->addSpacing(6);
    layout->addWidget(Heading(QStringLiteral("Last 12 months"), page));
    layout->addWidget(chtMonths, 1);
    return page;
}

void THistoryWindow::SetSource(const THistorySource* newSource) {
    source = newSource;
    if (isVisible())
        Reload();
}

void THistoryWindow::SetColors(TColor down, TColor up, TColor back, TColor grid) {
    const QColor downColor = ToQColor(down), upColor = ToQColor(up);
    for (THistoryChart* chart : {chtDays, chtMonths})
        chart->SetColors(downColor, upColor, ToQColor(back), ToQColor(grid));
    // Kept so that bars which SetLimits makes later get the same background.
    barBack = ToQColor(back);
    for (TLimitBar* bar : limitBars)
        bar->SetBackColor(barBack);
    lblDownLegend->setText(LegendText(downColor, QStringLiteral("Download")));
    lblUpLegend->setText(LegendText(upColor, QStringLiteral("Upload")));
}

void THistoryWindow::SetLimits(const QList<TLimitStatus>& statuses) {
    // Bars are reused by position: extra ones are deleted from the end, missing ones appended,
    // then each takes its status.
    while (limitBars.size() > statuses.size())
        delete limitBars.takeLast();
    while (limitBars.size() < statuses.size()) {
        auto* bar = new TLimitBar(pnlLimits);
        bar->SetBackColor(barBack);
        pnlLimits->layout()->addWidget(bar);
        limitBars << bar;
    }
    for (qsizetype i = 0; i < statuses.size(); ++i)
        limitBars[i]->SetStatus(statuses[i]);
    pnlLimits->setVisible(!statuses.isEmpty());
}

void THistoryWindow::SelectInterface(const QString& name) {
    if (name == interfaceName)
        return;
    interfaceName = name;
    if (isVisible())
        Reload();
}

void THistoryWindow::Reload() {
    // With no source the window only says there is no history.
    if (!source) {
        pages->setCurrentWidget(lblNoHistory);
        return;
    }
    pages->setCurrentWidget(pgHistory);
    FillInterfaces();
    const QVector<THistoryTotal> days = source->DailyTotals(interfaceName, Days);
    const QVector<THistoryTotal> months = source->MonthlyTotals(interfaceName, Months);
    chtDays->SetTotals(days);
    // Totals go to the charts first: ShowTotals reads them back from there.
    chtMonths->SetTotals(months);
    // The source keeps no date of its own for the start; the totals tell it.
    const QDate start = HistoryRecordStart(days, months);
    chtDays->SetRecordStart(start);
    chtMonths->SetRecordStart(start);
    ShowTotals();
}

void THistoryWindow::FillInterfaces() {
    QStringList names = source->Interfaces();
    // The current interface is added when the source does not list it, so the box can still show
    // it.
    if (!names.contains(interfaceName))
        names.append(interfaceName);
    QStringList listed;
    for (int i = 0; i < cbxInterface->count(); ++i)
        listed.append(cbxInterface->itemData(i).toString());
    // The box is rebuilt only when its names differ, so reloads leave an unchanged list alone.
    if (listed != names) {
        cbxInterface->clear();
        for (const QString& name : names)
            cbxInterface->addItem(
                name == THistorySource::AllName() ? QStringLiteral("All Interfaces") : name, name);
    }
    // The name is always in the list by now, so an entry is always found.
    cbxInterface->setCurrentIndex(cbxInterface->findData(interfaceName));
}

void THistoryWindow::cbxInterfaceChange(int index) {
    SelectInterface(cbxInterface->itemData(index).toString());
}

void THistoryWindow::ShowTotals() {
    // The last day is today, the last month this one; a source that has
    // nothing to give counts as no traffic.
    const auto& days = chtDays->Totals();
    const auto& months = chtMonths->Totals();
    const THistoryTotal today = days.isEmpty() ? THistoryTotal{} : days.last();
    const THistoryTotal month = months.isEmpty() ? THistoryTotal{} : months.last();
    lblTotals->setText(QStringLiteral("Today: %1 down, %2 up        This month: %3 down, %4 up")
                           .arg(FormatBytes(today.Down), FormatBytes(today.Up),
                                FormatBytes(month.Down), FormatBytes(month.Up)));
}

void THistoryWindow::showEvent(QShowEvent* event) {
    // Reload at once on show rather than at the first timeout.
    QWidget::showEvent(event);
    Reload();
    reloadTimer.start();
}

void THistoryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // No reloads while the window is hidden.
    reloadTimer.stop();
}

} // namespace kz
