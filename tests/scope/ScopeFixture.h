#pragma once

#include <memory>

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "VrScope.h"

namespace kz::test {

// A shown, exposed 170 x 60 scope (the main window's size) on the offscreen
// platform, so that every UpdateControl paints at once into ImageBitmap.
// Grid hidden and range 0 .. 100 unless a test says otherwise.
class ScopeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scope = std::make_unique<TVrScope>();
        scope->resize(170, 60);
        scope->SetShowGrid(false);
        scope->SetAnimateGrid(false);
        scope->SetBaseOffset(0);
        scope->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scope.get()));
    }

    // 0x00RRGGBB of a pixel of the last picture.
    QRgb At(int x, int y) const { return scope->ImageBitmap().pixel(x, y) & 0xFFFFFF; }

    static QRgb Rgb(TColor color) { return ToQColor(color).rgb() & 0xFFFFFF; }

    // Rows of column x painted in `color`, as a string of '#' and '.', top
    // first: easy to read in a failure message.
    std::string Column(int x, TColor color) const {
        std::string column;
        for (int y = 0; y < scope->ImageBitmap().height(); ++y)
            column += At(x, y) == Rgb(color) ? '#' : '.';
        return column;
    }

    // A column that is `color` in rows first .. last and background elsewhere.
    static std::string Span(int height, int first, int last) {
        std::string column(static_cast<std::size_t>(height), '.');
        for (int y = std::max(first, 0); y <= last && y < height; ++y)
            column[static_cast<std::size_t>(y)] = '#';
        return column;
    }

    // Whether columns from .. to contain nothing but the background.
    bool Blank(int from, int to) const {
        for (int x = from; x <= to; ++x)
            for (int y = 0; y < scope->ImageBitmap().height(); ++y)
                if (At(x, y) != Rgb(scope->Color()))
                    return false;
        return true;
    }

    TVrChannel* AddChannel(TColor color, TGraphStyle style) {
        TVrChannel* channel = scope->Channels().Add();
        channel->SetColor(color);
        channel->SetStyle(style);
        return channel;
    }

    std::unique_ptr<TVrScope> scope;
};

} // namespace kz::test
