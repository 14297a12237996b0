// The history window's data limit bars: where the usage, the limit's line
// and the projection fall (a table), the pixels of a drawn bar, and the
// window's section following the statuses it is given.
#include <QImage>
#include <gtest/gtest.h>

#include "HistoryWindow.h"
#include "LimitBar.h"

using namespace kz;

TEST(LimitBarGeometry, UsageLimitAndProjectionOnTheScale) {
    const struct {
        std::uint64_t used, limit, projected;
        int width;
        TLimitBarGeometry geometry;
    } cases[] = {
        // Under the limit: the scale is the limit and a quarter, so the line
        // stands at 80 % of the width.
        {0, 1000, 0, 500, {0, 400, 0}},
        {500, 1000, 900, 500, {200, 400, 360}},
        {1000, 1000, 1250, 500, {400, 400, 500 - 1}},
        // The projection off the scale has no mark.
        {500, 1000, 1251, 500, {200, 400, std::nullopt}},
        // Past the roomy scale the usage fills the bar and the line moves
        // left.
        {2000, 1000, 2000, 500, {500, 250, 499}},
        {4000, 1000, 3000, 100, {100, 25, 75}},
        // Amounts near the top of 64 bits do not overflow.
        {UINT64_MAX, UINT64_MAX / 2, 0, 200, {200, 99, 0}},
        {UINT64_MAX / 2, UINT64_MAX - 1, UINT64_MAX, 200, {99, 199, 199}},
        // No width, no limit.
        {10, 1000, 0, 0, {0, 0, std::nullopt}},
        {0, 0, 0, 100, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LimitBarGeometry(c.used, c.limit, c.projected, c.width), c.geometry)
            << c.used << " of " << c.limit << ", projected " << c.projected << ", width "
            << c.width;
    }
}

namespace {

TLimitStatus Status(std::uint64_t used, std::uint64_t projected, bool passed) {
    TLimitStatus status;
    status.Limit.Name = QStringLiteral("Mobile");
    status.Limit.LimitBytes = 1000;
    status.Limit.Unit = QStringLiteral("B");
    status.UsedBytes = used;
    status.ProjectedBytes = projected;
    status.Share = static_cast<double>(used) / 1000;
    status.LimitPassed = passed;
    status.DaysLeft = 3;
    return status;
}

QImage Render(TLimitBar& bar) {
    bar.resize(200, bar.sizeHint().height());
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    bar.render(&image);
    return image;
}

} // namespace

// Under the limit: the fill in the usage colour up to its column, the
// background after it, the limit's line at 80 % and the projection's dashed
// mark; past it the fill turns red and the line stays drawn over it.
TEST(LimitBar, PixelsOfTheBar) {
    TLimitBar bar;
    bar.SetBackColor(Qt::black);
    bar.SetStatus(Status(500, 900, false));
    QImage image = Render(bar);
    const int y = bar.BarRect().center().y();
    const int top = bar.BarRect().top();
    EXPECT_EQ(image.pixel(0, y), TLimitBar::UsedColor().rgb());
    EXPECT_EQ(image.pixel(79, y), TLimitBar::UsedColor().rgb());
    EXPECT_EQ(image.pixel(80, y), QColor(Qt::black).rgb());
    EXPECT_EQ(image.pixel(159, y), QColor(Qt::black).rgb());
    EXPECT_EQ(image.pixel(160, y), TLimitBar::LimitLineColor().rgb());
    EXPECT_EQ(image.pixel(161, y), TLimitBar::LimitLineColor().rgb());
    EXPECT_EQ(image.pixel(162, y), QColor(Qt::black).rgb());
    EXPECT_EQ(image.pixel(199, y), QColor(Qt::black).rgb());
    int projection = 0; // the dashed mark at 900 of 1250: column 144
    for (int row = top; row < image.height(); ++row)
        projection += image.pixel(144, row) == TLimitBar::ProjectionColor().rgb() ? 1 : 0;
    EXPECT_GT(projection, 0);
    EXPECT_LT(projection, TLimitBar::BarHeight) << "not dashed";
    // Nothing of the bar above its rectangle, where the text goes.
    EXPECT_NE(image.pixel(10, top - 1), TLimitBar::UsedColor().rgb());

    bar.SetStatus(Status(1100, 1200, true));
    image = Render(bar);
    EXPECT_EQ(image.pixel(0, y), TLimitBar::PassedColor().rgb());
    EXPECT_EQ(image.pixel(175, y), TLimitBar::PassedColor().rgb());
    EXPECT_EQ(image.pixel(160, y), TLimitBar::LimitLineColor().rgb());
    EXPECT_EQ(image.pixel(176, y), QColor(Qt::black).rgb());
}

// The warning the desktop could not show makes the bar a line taller.
TEST(LimitBar, UnshownWarningTakesALine) {
    TLimitBar bar;
    TLimitStatus status = Status(900, 900, false);
    bar.SetStatus(status);
    const int plain = bar.sizeHint().height();
    status.UnshownWarning = QStringLiteral("Mobile: 80 % of the data limit used");
    bar.SetStatus(status);
    EXPECT_EQ(bar.sizeHint().height(), plain + bar.fontMetrics().height());
}

TEST(HistoryWindowLimits, OneBarPerStatusAndNoneHidesTheSection) {
    THistoryWindow window;
    window.show();
    auto* section = window.findChild<QWidget*>(QStringLiteral("pnlLimits"));
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->isVisible());
    const QList<TLimitStatus> statuses = {Status(100, 200, false), Status(1200, 1300, true),
                                          Status(0, 0, false)};
    window.SetLimits(statuses);
    EXPECT_TRUE(section->isVisible());
    ASSERT_EQ(window.LimitBars().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.LimitBars()[i]->Status(), statuses[i]) << i;
    window.SetLimits(statuses.mid(1, 1));
    ASSERT_EQ(window.LimitBars().size(), 1);
    EXPECT_EQ(window.LimitBars()[0]->Status(), statuses[1]);
    window.SetLimits({});
    EXPECT_TRUE(window.LimitBars().isEmpty());
    EXPECT_FALSE(section->isVisible());
}
