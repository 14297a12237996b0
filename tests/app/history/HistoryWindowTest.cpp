// The traffic history window and its charts offscreen, against a history
// held in memory: the scale, bars in proportion and in the meter's colours,
// the hover text, the totals line, the interface box, the reloads and the
// window without any history.
#include <string>
#include <vector>

#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "FakeHistorySource.h"
#include "HistoryChart.h"
#include "HistoryWindow.h"
#include "NetFunctions.h"

using namespace kz;

namespace {

// 2^30 bytes. The expected scale labels name it GB.
constexpr std::uint64_t GiB = 1ULL << 30;

// Each case gives a largest total, the scale top expected for it and the label expected with that
// top. A largest of 0 still gets a 1 KB top, and 4 GiB + 1 goes up to 5 GB rather than to 10 GB.
TEST(HistoryChart, ScaleTopIsTheSmallestStepThatHoldsTheLargest) {
    const struct {
        std::uint64_t largest;
        std::uint64_t top;
        const char* text;
    } cases[] = {
        {0, 1024, "1 KB"},
        {1024, 1024, "1 KB"},
        {1025, 2048, "2 KB"},
        {500 * 1024 + 1, 1ULL << 20, "1 MB"},
        {8 * GiB, 10 * GiB, "10 GB"},
        {(1ULL << 32) + 1, 5 * GiB, "5 GB"},
        {500 * 1024 * GiB, 500 * 1024 * GiB, "500 TB"},
    };
    for (const auto& c : cases) {
        const THistoryScale scale = HistoryScaleFor(c.largest);
        EXPECT_EQ(scale.Top, c.top) << c.largest;
        EXPECT_EQ(scale.Text, QString::fromUtf8(c.text)) << c.largest;
    }
    // 600 TiB lies beyond the largest step in the table above (500 TB), so the top is expected to
    // equal the value itself, labelled by FormatBytes.
    const std::uint64_t beyond = 600 * 1024 * GiB;
    EXPECT_EQ(HistoryScaleFor(beyond).Top, beyond);
    EXPECT_EQ(HistoryScaleFor(beyond).Text, FormatBytes(beyond));
}

class HistoryChartBars : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate today = QDate::currentDate();
        // The largest total is 8 GiB, so by the scale cases above the top is 10 GB. The 8 GiB bar
        // should then fill 80 % of the plot height and the 4 GiB bar half of that. The zero upload
        // on the middle day leaves one column empty.
        chart.SetTotals({{today.addDays(-2), 8 * GiB, 2 * GiB},
                         {today.addDays(-1), 4 * GiB, 0},
                         {today, 0, 6 * GiB + 12345}});
        chart.SetColors(down, up, back, grid);
        chart.resize(420, 220);
    }
    QImage Picture() {
        // Converting to RGB32 makes every pixel opaque, so pixel() can be compared directly with
        // QColor::rgb().
        QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A device pixel ratio of 1 keeps image pixels at the widget's coordinates, which
        // BarColumn and PlotRect use.
        EXPECT_EQ(image.devicePixelRatio(), 1.0);
        return image;
    }
    // Rows of one bar's column painted in a colour, counted up from zero.
    static int BarRows(const QImage& image, const QRect& column, const QColor& color) {
        int rows = 0;
        const int x = column.center().x();
        for (int y = column.bottom(); y >= column.top() && image.pixel(x, y) == color.rgb(); --y)
            ++rows;
        return rows;
    }

    // The fixture's chart shows days, so PeriodText uses the long date format.
    THistoryChart chart{THistoryChart::TPeriod::Day};
    const QColor down{200, 20, 30}, up{30, 190, 40}, back{0, 0, 0}, grid{50, 50, 50};
};

TEST_F(HistoryChartBars, BarsStandSideBySideInProportionAndInTheMeterColours) {
    const QImage image = Picture();
    ASSERT_EQ(chart.Scale().Text, QStringLiteral("10 GB"));
    const int plotRows = chart.PlotRect().height();
    ASSERT_GT(plotRows, 100);
    // Rows a total should fill at the 10 GB top, rounded. With 150 plot rows, 8 GiB gives 120 rows
    // and 4 GiB gives 60.
    const auto expected = [&](std::uint64_t bytes) {
        return static_cast<int>(std::lround(double(bytes) / double(10 * GiB) * plotRows));
    };
    for (int i = 0; i < 3; ++i) {
        const QRect downColumn = chart.BarColumn(i, 0), upColumn = chart.BarColumn(i, 1);
        EXPECT_LT(downColumn.right(), upColumn.left()) << "download on the left";
        // A gap of at most one pixel between the download and upload columns of the same period.
        EXPECT_LE(upColumn.left() - downColumn.right(), 1) << "side by side";
        EXPECT_EQ(chart.PeriodAt(downColumn.center()), i);
        EXPECT_EQ(chart.PeriodAt(upColumn.center()), i);
        const THistoryTotal& total = chart.Totals()[i];
        EXPECT_NEAR(BarRows(image, downColumn, down), expected(total.Down), 1) << i;
        EXPECT_NEAR(BarRows(image, upColumn, up), expected(total.Up), 1) << i;
    }
    // The largest reaches 80 % of the height, twice the next day's bar.
    EXPECT_NEAR(BarRows(image, chart.BarColumn(0, 0), down), plotRows * 8 / 10, 1);
    EXPECT_NEAR(BarRows(image, chart.BarColumn(0, 0), down),
                2 * BarRows(image, chart.BarColumn(1, 0), down), 2);
    // Above a bar, and where a day had nothing, the background shows.
    const QRect empty = chart.BarColumn(1, 1);
    EXPECT_EQ(image.pixel(empty.center().x(), empty.bottom()), back.rgb());
    // Five rows below the plot's top is above the 80 % bar, where only the background should show.
    EXPECT_EQ(image.pixel(chart.BarColumn(0, 0).center().x(), chart.PlotRect().top() + 5),
              back.rgb());
}

TEST_F(HistoryChartBars, HoverTellsTheDateAndBothTotals) {
    // The chart must be shown and exposed for the tool tip and mouse events below to act.
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const THistoryTotal& total = chart.Totals()[0];
    const QString text = chart.PeriodText(0);
    // The expected text is the date in the locale's long format, then one line for download and
    // one for upload, each formatted by FormatBytes.
    EXPECT_EQ(text, QLocale().toString(total.Period, QLocale::LongFormat) +
                        QStringLiteral("\nDownload: ") + FormatBytes(8 * GiB) +
                        QStringLiteral("\nUpload: ") + FormatBytes(2 * GiB));
    // The odd 12345 bytes check that the hover text uses the same FormatBytes rendering as the
    // totals.
    EXPECT_TRUE(chart.PeriodText(2).contains(FormatBytes(6 * GiB + 12345)));

    const QPoint at = chart.BarColumn(0, 1).center();
    // sendEvent delivers the help event synchronously, so the tool tip text can be read on the
    // next line.
    QHelpEvent help(QEvent::ToolTip, at, chart.mapToGlobal(at));
    QCoreApplication::sendEvent(&chart, &help);
    EXPECT_EQ(QToolTip::text(), text);
    // Left of the plot there is no period to tell.
    QHelpEvent outside(QEvent::ToolTip, QPoint(2, 50), chart.mapToGlobal(QPoint(2, 50)));
    QCoreApplication::sendEvent(&chart, &outside);
    EXPECT_EQ(chart.PeriodAt(QPoint(2, 50)), -1);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));

    // The hovered slot is lit in the grid colour behind its bars.
    QTest::mouseMove(&chart, chart.BarColumn(1, 1).center());
    const QImage image = Picture();
    const QRect upColumn = chart.BarColumn(1, 1);
    EXPECT_EQ(image.pixel(upColumn.center().x(), upColumn.bottom()), grid.rgb());
}

// A month period is named with "MMMM yyyy" instead of a full date.
TEST(HistoryChart, MonthsAreNamedAndDatedByMonth) {
    THistoryChart chart(THistoryChart::TPeriod::Month);
    const QDate month(2026, 3, 1);
    chart.SetTotals({{month, 5 * GiB, GiB}});
    EXPECT_EQ(chart.PeriodText(0), QLocale().toString(month, QStringLiteral("MMMM yyyy")) +
                                       QStringLiteral("\nDownload: ") + FormatBytes(5 * GiB) +
                                       QStringLiteral("\nUpload: ") + FormatBytes(GiB));
}

// Days and months read for 2026-03-10 (30 days from 9 February, 12 months
// from April 2025), with bytes on the given days and in the given months.
struct RecordFixture {
    QVector<THistoryTotal> days, months;
    static QDate Today() { return QDate(2026, 3, 10); }
    RecordFixture() {
        for (int i = 29; i >= 0; --i)
            days.append({Today().addDays(-i), 0, 0});
        for (int i = 11; i >= 0; --i)
            months.append({QDate(2026, 3, 1).addMonths(-i), 0, 0});
    }
    // Bytes on a day in the window, counted in its month too.
    RecordFixture& Day(const QDate& day, std::uint64_t down, std::uint64_t up) {
        // Day replaces the matching day outright, but then adds to its month, so a month's total
        // can exceed what its shown days add up to.
        for (auto& d : days)
            if (d.Period == day)
                d = {day, down, up};
        return Month(QDate(day.year(), day.month(), 1), down, up);
    }
    // Bytes in a month (on days before the window, when it is one of them).
    RecordFixture& Month(const QDate& month, std::uint64_t down, std::uint64_t up) {
        // Month accumulates, so repeated calls for one month add up.
        for (auto& m : months)
            if (m.Period == month) {
                m.Down += down;
                m.Up += up;
            }
        return *this;
    }
};

// The start is the first day with bytes, unless a month holds more than its shown days account
// for; then the start is that month's first day. In one case, 20 February has 5 down but February
// holds 6, so the start is 2026-02-01. With no bytes anywhere, the start is today.
TEST(HistoryChart, RecordStartsAtTheFirstBytesTheTotalsShow) {
    const struct {
        const char* what;
        RecordFixture totals;
        QDate start;
    } cases[] = {
        {"nothing recorded: today only", RecordFixture(), QDate(2026, 3, 10)},
        {"first bytes in the days read",
         RecordFixture().Day({2026, 2, 20}, 5, 0).Day({2026, 3, 2}, 1, 1), QDate(2026, 2, 20)},
        {"upload alone counts", RecordFixture().Day({2026, 2, 9}, 0, 1), QDate(2026, 2, 9)},
        {"today's bytes only", RecordFixture().Day({2026, 3, 10}, 9, 9), QDate(2026, 3, 10)},
        {"download earlier in the same month",
         RecordFixture().Day({2026, 2, 20}, 5, 0).Month({2026, 2, 1}, 1, 0), QDate(2026, 2, 1)},
        {"upload earlier in the same month",
         RecordFixture().Day({2026, 2, 20}, 5, 5).Month({2026, 2, 1}, 0, 1), QDate(2026, 2, 1)},
        {"an earlier month", RecordFixture().Day({2026, 3, 2}, 5, 0).Month({2025, 12, 1}, 1, 1),
         QDate(2025, 12, 1)},
        {"the oldest month read", RecordFixture().Day({2026, 3, 2}, 5, 0).Month({2025, 4, 1}, 0, 7),
         QDate(2025, 4, 1)},
        {"no bytes in the days read", RecordFixture().Month({2026, 1, 1}, 3, 3), QDate(2026, 1, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryRecordStart(c.totals.days, c.totals.months), c.start) << c.what;
    // Months alone, days alone, nothing at all.
    const RecordFixture some = RecordFixture().Day({2026, 2, 20}, 5, 0).Month({2025, 11, 1}, 1, 0);
    // Without days, the first month with bytes gives the start. Without months, the first day with
    // bytes gives it.
    EXPECT_EQ(HistoryRecordStart({}, some.months), QDate(2025, 11, 1));
    EXPECT_EQ(HistoryRecordStart(some.days, {}), QDate(2026, 2, 20));
    // Empty days and all-zero months fall back to the first of the last month read. With both
    // empty, the result is an invalid date.
    EXPECT_EQ(HistoryRecordStart({}, RecordFixture().months), QDate(2026, 3, 1));
    EXPECT_FALSE(HistoryRecordStart({}, {}).isValid());
}

// Before the record began a period is hatched and says so; from the first
// day on it is a period like any other, with or without traffic.
TEST(HistoryChart, PeriodsBeforeTheRecordSayNoRecord) {
    // The grid colour also draws the hatch, so hatched pixels can be counted by that colour.
    const QColor back(0, 0, 0), grid(90, 90, 90);
    const struct {
        THistoryChart::TPeriod period;
        QVector<THistoryTotal> totals;
        QDate start;
        std::vector<bool> recorded;
    } cases[] = {
        {THistoryChart::TPeriod::Day,
         {{{2026, 3, 8}, 0, 0}, {{2026, 3, 9}, 0, 0}, {{2026, 3, 10}, 4096, 0}},
         {2026, 3, 9},
         {false, true, true}},
        {THistoryChart::TPeriod::Day,
         {{{2026, 3, 8}, 0, 0}, {{2026, 3, 9}, 0, 0}, {{2026, 3, 10}, 0, 0}},
         {2026, 3, 10},
         {false, false, true}},
        {THistoryChart::TPeriod::Day,
         {{{2026, 3, 8}, 0, 0}, {{2026, 3, 9}, 0, 0}, {{2026, 3, 10}, 0, 0}},
         QDate(),
         {true, true, true}},
        // A month is on record when any of its days is.
        {THistoryChart::TPeriod::Month,
         {{{2026, 1, 1}, 0, 0}, {{2026, 2, 1}, 0, 0}, {{2026, 3, 1}, 4096, 1}},
         {2026, 2, 28},
         {false, true, true}},
        {THistoryChart::TPeriod::Month,
         {{{2026, 1, 1}, 0, 0}, {{2026, 2, 1}, 0, 0}, {{2026, 3, 1}, 4096, 1}},
         {2026, 3, 1},
         {false, false, true}},
        {THistoryChart::TPeriod::Month,
         {{{2026, 1, 1}, 0, 0}, {{2026, 2, 1}, 0, 0}, {{2026, 3, 1}, 4096, 1}},
         {2026, 1, 31},
         {true, true, true}},
    };
    // A period counts as recorded when it ends on or after the start. A month ending 31 January is
    // recorded when the start is 31 January, but not when it is 28 February. An invalid start
    // marks every period as recorded.
    for (const auto& c : cases) {
        THistoryChart chart(c.period);
        chart.SetColors(Qt::red, Qt::green, back, grid);
        chart.SetTotals(c.totals);
        chart.SetRecordStart(c.start);
        chart.resize(420, 220);
        const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int i = 0; i < c.totals.size(); ++i) {
            const std::string at =
                c.start.toString(Qt::ISODate).toStdString() + " #" + std::to_string(i);
            EXPECT_EQ(chart.Recorded(i), c.recorded[i]) << at;
            const QString text = chart.PeriodText(i);
            // An unrecorded period's text ends with "\nNo record" and carries no Download line.
            EXPECT_EQ(text.endsWith(QStringLiteral("\nNo record")), !c.recorded[i]) << at;
            EXPECT_EQ(text.contains(QStringLiteral("Download: ")), c.recorded[i]) << at;
            // The hatch: grid-coloured pixels across the slot's empty column.
            const QRect column = chart.BarColumn(i, 1);
            int hatched = 0;
            for (int y = column.top(); y < column.bottom(); ++y)
                hatched += image.pixel(column.center().x(), y) == grid.rgb() ? 1 : 0;
            // More than an eighth of the column in grid colour counts as hatched. This separates
            // the hatch from any grid line that crosses the column.
            EXPECT_EQ(hatched > column.height() / 8, !c.recorded[i]) << at << ": " << hatched;
        }
    }
}

// The lit period goes with the pointer, and with the window: a chart hidden
// under the pointer gets no leave, and must not come back lit.
TEST_F(HistoryChartBars, HighlightGoesWhenThePointerLeavesOrTheChartHides) {
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    // Two rows below the top of the upload column lies above any bar, so grid colour there means
    // the slot is lit.
    const auto lit = [this](int index) {
        const QImage image = Picture();
        const QRect column = chart.BarColumn(index, 1);
        return image.pixel(column.center().x(), column.top() + 2) == grid.rgb();
    };
    for (const bool byHiding : {false, true}) {
        // By way of another period: a move to where the pointer already is
        // is no move.
        QTest::mouseMove(&chart, chart.BarColumn(0, 0).center());
        QTest::mouseMove(&chart, chart.BarColumn(1, 1).center());
        ASSERT_EQ(chart.Hovered(), 1);
        ASSERT_TRUE(lit(1));
        if (byHiding) {
            // Hiding and showing again sends no Leave event, yet the chart must still drop the lit
            // period.
            chart.hide();
            chart.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&chart, &leave);
        }
        EXPECT_EQ(chart.Hovered(), -1) << byHiding;
        EXPECT_FALSE(lit(1)) << byHiding;
    }
    // A pointer below the bars, among the labels, still points at its period.
    QTest::mouseMove(&chart, QPoint(chart.BarColumn(2, 0).center().x(), chart.height() - 3));
    EXPECT_EQ(chart.Hovered(), 2);
}

// Add gives each interface 30 daily totals of (i + 1) times the given bytes, and 12 monthly totals
// 30 times larger. The last entry of each series is today, or this month.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        source.Add(QStringLiteral("all"), 5 * GiB + 7, GiB + 3);
        source.Add(QStringLiteral("eth0"), 3 * GiB, 512 * 1024 * 1024);
        source.Add(QStringLiteral("wlan0"), 123456789, 98765);
    }
    void Show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QString TotalsLine(const QString& name) const {
        const THistoryTotal today = source.daily.at(name).last();
        const THistoryTotal month = source.monthly.at(name).last();
        // The expected line puts eight spaces between today's part and this month's part.
        return QStringLiteral("Today: %1 down, %2 up")
                   .arg(FormatBytes(today.Down), FormatBytes(today.Up)) +
               QStringLiteral("        This month: %1 down, %2 up")
                   .arg(FormatBytes(month.Down), FormatBytes(month.Up));
    }

    FakeHistorySource source;
    // Declared after source, so the window is destroyed first while the source it was given still
    // exists.
    THistoryWindow window;
};

TEST_F(HistoryWindowTest, TotalsLineTellsTodayAndThisMonth) {
    window.SetSource(&source);
    Show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Traffic History"));
    // Today's download for "all" is 30 * (5 GiB + 7), which passes 2^32. The totals line must
    // therefore format values wider than 32 bits.
    ASSERT_GT(source.daily.at(QStringLiteral("all")).last().Down, 1ULL << 32);
    EXPECT_EQ(window.lblTotals->text(), TotalsLine(QStringLiteral("all")));
    EXPECT_TRUE(window.lblTotals->isVisible());
    EXPECT_EQ(window.chtDays->Totals(), source.daily.at(QStringLiteral("all")));
    EXPECT_EQ(window.chtMonths->Totals(), source.monthly.at(QStringLiteral("all")));
    // The charts must receive exactly as many periods as the window's Days and Months constants.
    EXPECT_EQ(window.chtDays->Totals().size(), THistoryWindow::Days);
    EXPECT_EQ(window.chtMonths->Totals().size(), THistoryWindow::Months);
}

TEST_F(HistoryWindowTest, InterfaceBoxChangesWhatIsCharted) {
    window.SetSource(&source);
    // Selecting an interface before the window is shown must take effect once it opens.
    window.SelectInterface(QStringLiteral("eth0"));
    Show();
    QComboBox* box = window.cbxInterface;
    // The box has three items: "all" appears as "All Interfaces" at index 0, and each item's data
    // holds the interface name.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), QStringLiteral("All Interfaces"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("wlan0"));
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("eth0"));
    EXPECT_EQ(window.chtDays->Totals(), source.daily.at(QStringLiteral("eth0")));

    box->setFocus();
    // A keyboard change goes through the same signal a user would trigger, and must re-chart all
    // three views.
    QTest::keyClick(box, Qt::Key_Down); // picks wlan0, as a user would
    EXPECT_EQ(window.SelectedInterface(), QStringLiteral("wlan0"));
    EXPECT_EQ(window.chtDays->Totals(), source.daily.at(QStringLiteral("wlan0")));
    EXPECT_EQ(window.chtMonths->Totals(), source.monthly.at(QStringLiteral("wlan0")));
    EXPECT_EQ(window.lblTotals->text(), TotalsLine(QStringLiteral("wlan0")));

    // An interface with nothing recorded yet is listed and charted as zeros.
    window.SelectInterface(QStringLiteral("veth9"));
    EXPECT_EQ(box->currentText(), QStringLiteral("veth9"));
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(window.chtDays->Totals().last().Down, 0u);
}

TEST_F(HistoryWindowTest, ReadsWhenShownAndOnceAMinuteWhileVisible) {
    window.SetSource(&source);
    // Setting a source on a hidden window must not read from it.
    EXPECT_EQ(source.dailyReads, 0) << "nothing is read while hidden";
    Show();
    EXPECT_EQ(source.dailyReads, 1);
    EXPECT_TRUE(window.ReloadTimer().isActive());
    EXPECT_EQ(window.ReloadTimer().interval(), 60 * 1000);

    // Changing today's total before the timer fires shows that the reload really reads again.
    source.daily[QStringLiteral("all")].last().Down += GiB;
    // The minute is up.
    QMetaObject::invokeMethod(const_cast<QTimer*>(&window.ReloadTimer()), "timeout");
    EXPECT_EQ(source.dailyReads, 2);
    EXPECT_EQ(window.lblTotals->text(), TotalsLine(QStringLiteral("all")));

    window.hide();
    // Hiding stops the timer, and a selection made while hidden must not read either.
    EXPECT_FALSE(window.ReloadTimer().isActive());
    window.SelectInterface(QStringLiteral("eth0"));
    EXPECT_EQ(source.dailyReads, 2);
}

TEST_F(HistoryWindowTest, WithoutHistoryItSaysSo) {
    // Shown without any source, the window shows only the no-history message.
    Show();
    EXPECT_TRUE(window.lblNoHistory->isVisible());
    EXPECT_EQ(window.lblNoHistory->text(), QStringLiteral("No traffic history is recorded."));
    EXPECT_FALSE(window.chtDays->isVisible());
    EXPECT_FALSE(window.cbxInterface->isVisible());

    // Setting a source while the window is visible switches straight to the charts and the totals
    // line.
    window.SetSource(&source);
    EXPECT_FALSE(window.lblNoHistory->isVisible());
    EXPECT_TRUE(window.chtDays->isVisible());
    EXPECT_EQ(window.lblTotals->text(), TotalsLine(QStringLiteral("all")));
}

// Days and months before the history's first bytes have no record in either
// chart; the others, traffic or none, show their totals.
TEST_F(HistoryWindowTest, DaysBeforeTheFirstRecordSayNoRecord) {
    const QString name = QStringLiteral("usb0");
    // Series gives zero totals, so usb0's only traffic is 2048 bytes up on days[25], five days
    // before today at index 29.
    source.names.append(name);
    QVector<THistoryTotal> days = FakeHistorySource::Series(30, false, 0, 0);
    days[25].Up = 2048; // the first traffic, five days ago
    QVector<THistoryTotal> months = FakeHistorySource::Series(12, true, 0, 0);
    const QDate first = days[25].Period;
    // The same bytes go into that day's month, so the months hold nothing beyond the days. The
    // record start is then the day itself, and both charts get it.
    for (auto& month : months)
        if (month.Period == QDate(first.year(), first.month(), 1))
            month.Up = 2048;
    source.daily[name] = days;
    source.monthly[name] = months;
    window.SetSource(&source);
    window.SelectInterface(name);
    Show();
    EXPECT_EQ(window.chtDays->RecordStart(), first);
    EXPECT_EQ(window.chtMonths->RecordStart(), first);
    EXPECT_TRUE(window.chtDays->PeriodText(24).endsWith(QStringLiteral("\nNo record")));
    // A day after the start with no traffic still shows its totals, here as "0.00 B".
    EXPECT_TRUE(window.chtDays->PeriodText(26).contains(QStringLiteral("Download: 0.00 B")));
    EXPECT_TRUE(window.chtMonths->PeriodText(11).contains(QStringLiteral("Download: ")));
    // months[0], eleven months back, ends long before the first traffic and so has no record.
    EXPECT_TRUE(window.chtMonths->PeriodText(0).endsWith(QStringLiteral("\nNo record")));

    // Back on an interface with a long record, every day has its totals.
    window.SelectInterface(QStringLiteral("all"));
    // "all" has bytes on every day read, so every day of the chart is recorded.
    for (int i = 0; i < THistoryWindow::Days; ++i)
        EXPECT_TRUE(window.chtDays->Recorded(i)) << i;
}

// The window can be made small enough for a 1024 x 600 screen at 150 %
// (683 x 400 device-independent pixels, less a caption bar and a panel),
// and both charts keep room to draw in at that size.
TEST_F(HistoryWindowTest, ShrinksToFitASmallScreen) {
    window.SetSource(&source);
    Show();
    // The smallest size is the larger of the layout's hint and any explicit minimum.
    const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
    EXPECT_LE(smallest.width(), 681);
    EXPECT_LE(smallest.height(), 350);
    window.resize(smallest);
    // Processing events lets the layout apply the new size before the plot rectangles are
    // measured.
    QCoreApplication::processEvents();
    for (THistoryChart* chart : {window.chtDays, window.chtMonths}) {
        EXPECT_GE(chart->PlotRect().height(), 20) << chart->objectName().toStdString();
        EXPECT_GE(chart->PlotRect().width(), 150) << chart->objectName().toStdString();
    }
}

TEST_F(HistoryWindowTest, ChartsTakeTheMeterColours) {
    // Colours are in 0x00BBGGRR order. Download 0x0000C0 is red, upload 0xC00000 is blue, and the
    // background is 0x101010.
    window.SetColors(0x0000C0, 0xC00000, 0x101010, 0x404040); // 0x00BBGGRR
    window.SetSource(&source);
    Show();
    THistoryChart* chart = window.chtDays;
    const QImage image = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Index 29 is today, whose totals are the largest and not zero, so both of its bars start at
    // the bottom.
    const QRect downColumn = chart->BarColumn(29, 0), upColumn = chart->BarColumn(29, 1);
    EXPECT_EQ(image.pixel(downColumn.center().x(), downColumn.bottom()), qRgb(0xC0, 0, 0));
    EXPECT_EQ(image.pixel(upColumn.center().x(), upColumn.bottom()), qRgb(0, 0, 0xC0));
    // The test expects the background, 0x101010, one row below the top of today's download column.
    EXPECT_EQ(image.pixel(downColumn.center().x(), downColumn.top() + 1), qRgb(16, 16, 16));
}

} // namespace
