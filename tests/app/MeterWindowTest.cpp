// The meter window offscreen: layout, the per-tick update, applying the
// settings, the Hide/UnHide toggle, start-up order and the position saved at
// the end.
#include <cstdio>
#include <map>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ApplicationErrors.h"
#include "EngineKorvaneConfigurator.h"
#include "EngineKorvaneNetMonitor.h"
#include "FormConfiguration.h"
#include "FormMain.h"
#include "HelpCommand.h"
#include "InterfaceMenu.h"
#include "MeterActions.h"
#include "MeterFixture.h"
#include "MeterRatePanel.h"
#include "MeterScale.h"
#include "MeterTrayIcon.h"
#include "NetFunctions.h"
#include "ScriptedTables.h"
#include "TempProgramFolder.h"
#include "TrafficHistory.h"
#include "VrScope.h"
#include "WindowStyle.h"

using namespace kz;

namespace {

class MeterWindow : public MeterFixture {
protected:
    std::unique_ptr<TfrmMain> MakeWindow() {
        auto window = std::make_unique<TfrmMain>();
        window->RequestTermination = [this] { ++terminations; };
        return window;
    }
    QString AutoStartEntry() const {
        return configHome.path() + QStringLiteral("/autostart/Korvane Zivav.desktop");
    }
    static QRgb TextColor(const QLabel* label) {
        return label->palette().color(QPalette::WindowText).rgb();
    }
    // A shown window, so that the scope paints into its image.
    std::unique_ptr<TfrmMain> MakeShownWindow() {
        auto window = MakeWindow();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    // Trace styles through the settings: 0 bar, 1 line.
    static void Styles(std::uint8_t down, std::uint8_t up) {
        Configurator->Settings.DownGraphType = down;
        Configurator->Settings.UpGraphType = up;
        Configurator->NotifySettingsChanged();
    }
    // Rows of column x of the scope's last picture in a colour.
    static std::vector<int> Rows(const TfrmMain& w, int x, QRgb color) {
        const QImage& image = w.vrScope->ImageBitmap();
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF))
                rows.push_back(y);
        return rows;
    }
    static constexpr QRgb red = 0xFF0000, green = 0x00FF00;

    int terminations = 0;
};

TEST_F(MeterWindow, LayoutAtCreation) {
    auto w = MakeWindow();
    EXPECT_EQ(w->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvane Zivav"));
    EXPECT_EQ(w->size(), QSize(290, 66));
    EXPECT_EQ(w->minimumWidth(), 200);
    EXPECT_EQ(w->pos(), QPoint(970, 650)); // the default record for 1280 x 800
    w->grab();                             // lays the children out
    // With the default font of this machine the labels fit the standard
    // panel, growing to the left over the black back.
    EXPECT_EQ(w->pnlLabel->geometry(), QRect(176, 0, 114, 66));
    EXPECT_EQ(w->vrScope->size(), QSize(170, 60));
    EXPECT_EQ(w->lblDownValue->text(), QStringLiteral("00.00 KB/s"));
    EXPECT_EQ(w->lblUpValue->text(), QStringLiteral("00.00 KB/s"));
    const QSize labelSize = w->lblDownValue->size();
    EXPECT_EQ(w->lblDownValue->geometry(), QRect(QPoint(87 - labelSize.width(), 12), labelSize));
    EXPECT_EQ(w->lblUpValue->geometry(), QRect(QPoint(87 - labelSize.width(), 42), labelSize));
    EXPECT_GE(w->lblDownValue->x(), 5);
    EXPECT_EQ(labelSize.height(), 13);
    EXPECT_EQ(w->lblDownValue->font().pixelSize(), 9);
    EXPECT_EQ(w->lblUpValue->font().pixelSize(), 10);
    EXPECT_EQ(QFontInfo(w->lblUpValue->font()).family(), QFontInfo(QApplication::font()).family());
    EXPECT_TRUE(w->lblDownValue->font().bold());
    EXPECT_TRUE(w->lblUpValue->font().bold());
    EXPECT_TRUE(w->lblDownValue->alignment() & Qt::AlignRight);
    EXPECT_TRUE(w->lblUpValue->alignment() & Qt::AlignRight);

    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.devicePixelRatio(), 1.0);
    EXPECT_EQ(image.pixel(176 + 50, 33), qRgb(0, 0, 0));                // black back
    EXPECT_EQ(image.pixel(176 + 92 + 6, 12 + 3), qRgb(255, 255, 255));  // down arrow's shaft
    EXPECT_EQ(image.pixel(176 + 92 + 6, 41 + 10), qRgb(255, 255, 255)); // up arrow's shaft
    EXPECT_EQ(image.pixel(1 + 1, 30), qRgb(192, 192, 192)); // silver border of the scope panel

    // When the window grows, the upload row keeps its distance from the bottom.
    w->resize(290, 100);
    w->grab();
    EXPECT_EQ(w->lblUpValue->geometry(), QRect(QPoint(87 - labelSize.width(), 76), labelSize));
    EXPECT_EQ(w->lblDownValue->geometry(), QRect(QPoint(87 - labelSize.width(), 12), labelSize));
}

TEST_F(MeterWindow, ScopeConfiguration) {
    auto w = MakeWindow();
    TVrScope* s = w->vrScope;
    EXPECT_FALSE(s->AutoUpdate()); // the meter feeds it; no ticks of its own
    EXPECT_EQ(s->Interval(), 1000);
    EXPECT_TRUE(s->Threaded());
    EXPECT_FALSE(s->AnimateGrid());
    EXPECT_EQ(s->MaxValue(), 1048576);
    EXPECT_EQ(s->MinValue(), 0);
    ASSERT_EQ(s->Channels().Count(), 2);
    EXPECT_EQ(s->Channels()[0]->Color(), clRed);
    EXPECT_EQ(s->Channels()[1]->Color(), clLime);
    EXPECT_EQ(s->GridSize(), 4);
    EXPECT_EQ(s->GridLineWidth(), 0);
    EXPECT_EQ(s->GridColor(), 0x1F1F1Fu);
    EXPECT_EQ(s->BaseOffset(), 0);
    EXPECT_EQ(s->BaseColor(), clActiveCaption);
    EXPECT_EQ(s->Frequency(), 1);
    EXPECT_EQ(s->BufferSize(), 1024);
    EXPECT_FALSE(s->OnNeedData());
    EXPECT_FALSE(s->Active()); // until StartMetering
}

TEST_F(MeterWindow, UpdateMeterWritesRatesAndRescales) {
    auto w = MakeWindow();
    struct Step {
        std::uint32_t down, up;
        int range; // from the largest sample still in the picture
    };
    const Step steps[] = {
        {0, 0, 1024},
        {51200, 1024, 51200},
        {1000, 1331, 51200},         // 51200 is still in the picture
        {10, 1048577, 2097152},      // the larger rate decides, upload included
        {3000000, 7, 5242880},       // 3 MB/s on a 5 MiB scale
        {600000000, 20, 999999999},  // above 500 MiB: the scope's top
        {3000000000u, 1, 999999999}, // beyond the scope's values: its top, not 0
    };
    for (const Step& t : steps) {
        Tick(*w, t.down, t.up);
        EXPECT_EQ(w->lblDownValue->text(), FormatBytes(t.down) + QStringLiteral("/s"));
        EXPECT_EQ(w->lblUpValue->text(), FormatBytes(t.up) + QStringLiteral("/s"));
        EXPECT_EQ(w->vrScope->MaxValue(), t.range) << t.down << " / " << t.up;
        EXPECT_EQ(w->vrScope->ScaleText(), ScaleText(t.range));
        // The newest samples: each channel its own rate, not limited to the
        // range of the tick before.
        EXPECT_EQ(w->vrScope->Channels()[0]->History().At(0),
                  std::min<std::int64_t>(t.down, 999999999));
        EXPECT_EQ(w->vrScope->Channels()[1]->History().At(0),
                  std::min<std::int64_t>(t.up, 999999999));
    }
    // The range falls once the large samples have scrolled out of the picture.
    const std::size_t visible = w->vrScope->VisibleSampleCount();
    for (std::size_t i = 0; i + 1 < visible; ++i)
        Tick(*w, 100, 200);
    EXPECT_EQ(w->vrScope->MaxValue(), 999999999);
    Tick(*w, 100, 200);
    EXPECT_EQ(w->vrScope->MaxValue(), 1024);
    EXPECT_EQ(w->vrScope->ScaleText(), QStringLiteral("1 KB/s"));
}

// One traffic sample is one step of both traces and one repaint; the
// scope's own timer stays off, so no sample comes in between.
TEST_F(MeterWindow, EachSampleOnceWithOneRepaint) {
    auto w = MakeShownWindow();
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    EXPECT_TRUE(w->vrScope->Active());
    EXPECT_FALSE(w->vrScope->AutoUpdate());
    EXPECT_FALSE(w->vrScope->ScopeTimer().Enabled());
    const long long paints = w->vrScope->PaintCount();
    const std::size_t samples = w->vrScope->Channels()[0]->History().Count();
    Tick(*w, 3000000, 500);   // a new range and new texts
    Tick(*w, 3000000, 500);   // the same range
    Tick(*w, 60000000, 5000); // and another one
    EXPECT_EQ(w->vrScope->PaintCount(), paints + 3);
    EXPECT_EQ(w->vrScope->Channels()[0]->History().Count(), samples + 3);
    EXPECT_EQ(w->vrScope->Channels()[1]->History().Count(), samples + 3);
    w->hide(); // hidden: the samples go on, the paints stop
    Tick(*w, 1000, 500);
    EXPECT_EQ(w->vrScope->PaintCount(), paints + 3);
    EXPECT_EQ(w->vrScope->Channels()[0]->History().At(0), 1000);
    w->FormDestroy();
}

// Steady traffic in Line style: a line a few pixels thick, at least 40 % up.
TEST_F(MeterWindow, SteadyRateIsALineHighInTheScope) {
    auto w = MakeShownWindow();
    Styles(1, 1);
    for (int i = 0; i < 200; ++i)
        Tick(*w, 3000000 + (i % 3) * 20000, 0); // 3 MB/s, a little noise
    EXPECT_EQ(w->vrScope->ScaleText(), QStringLiteral("5 MB/s"));
    const int height = w->vrScope->height();
    for (int x = 1; x < w->vrScope->width() - 1; ++x) {
        const std::vector<int> rows = Rows(*w, x, red);
        ASSERT_FALSE(rows.empty()) << "column " << x;
        EXPECT_LE(rows.size(), 3u) << "column " << x;
        EXPECT_LE(rows.front(), height - height * 4 / 10) << "column " << x;
    }
}

// A burst of 50 MB/s, then 1 KB/s: while the burst is in the picture it sets
// the scale, drawn in proportion; no column is a block of trace.
TEST_F(MeterWindow, BurstStaysInProportionAndLeavesNoBlock) {
    auto w = MakeShownWindow();
    for (const std::uint8_t style : {0, 1}) {
        SCOPED_TRACE(style == 0 ? "bars" : "lines");
        Styles(style, style);
        for (int i = 0; i < 200; ++i)
            Tick(*w, 1024, 0);
        for (int i = 0; i < 20; ++i)
            Tick(*w, 50000000, 0);
        for (int i = 0; i < 30; ++i)
            Tick(*w, 1024, 0);
        EXPECT_EQ(w->vrScope->MaxValue(), 52428800);
        const int height = w->vrScope->height();
        // 50000000 of 52428800 is 95 %: row 60 - 57 = 3.
        for (int x = 170 - 30 - 18; x <= 170 - 30 - 2; ++x) {
            const std::vector<int> rows = Rows(*w, x, red);
            ASSERT_FALSE(rows.empty()) << "column " << x;
            EXPECT_EQ(rows.front(), 3) << "column " << x;
        }
        for (int x = 0; x < w->vrScope->width(); ++x)
            EXPECT_LT(Rows(*w, x, red).size(), static_cast<std::size_t>(height)) << x;
        // The quiet samples are 0 % of this scale: the bottom edge, just
        // below the picture.
        EXPECT_TRUE(Rows(*w, 160, red).empty());
    }
}

// Download above upload, the download dropping to 0 now and then: the
// upload is drawn over the download, so both colours show in every column
// in every combination of styles.
TEST_F(MeterWindow, BothTracesVisibleInEveryStyleCombination) {
    auto w = MakeShownWindow();
    for (const auto& [down, up] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
        SCOPED_TRACE(QStringLiteral("styles %1/%2").arg(down).arg(up).toStdString());
        Styles(static_cast<std::uint8_t>(down), static_cast<std::uint8_t>(up));
        for (int i = 0; i < 200; ++i)
            Tick(*w, i % 10 == 0 ? 0 : 600000 + (i % 4) * 15000, 200000 + (i % 3) * 5000);
        int columnsWithRed = 0;
        for (int x = 0; x < w->vrScope->width(); ++x) {
            EXPECT_FALSE(Rows(*w, x, green).empty()) << "column " << x;
            columnsWithRed += Rows(*w, x, red).empty() ? 0 : 1;
        }
        EXPECT_GE(columnsWithRed, w->vrScope->width() - 2);
    }
}

// The widest rate texts, drawn by the labels themselves at scale 1 and 2:
// the text's ink starts inside the label, never at its left edge (a cut
// text), and the label lies inside the black back.
TEST_F(MeterWindow, WidestRateTextsFitTheirLabels) {
    auto w = MakeWindow();
    w->grab();
    const QStringList texts = TMeterRatePanel::WidestRateTexts();
    ASSERT_TRUE(texts.contains(QStringLiteral("1,023.99 MB/s")));
    ASSERT_TRUE(texts.contains(QStringLiteral("1,023.99 GB/s")));
    ASSERT_TRUE(texts.contains(QStringLiteral("1,023.99 TB/s")));
    ASSERT_TRUE(texts.contains(QStringLiteral("999.99 kbit/s")));
    ASSERT_TRUE(texts.contains(QStringLiteral("999.99 Mbit/s")));
    const QRect back = w->pnlLabel->shpBackNumeric->geometry();
    for (QLabel* label : {w->lblDownValue, w->lblUpValue}) {
        EXPECT_TRUE(back.contains(label->geometry())) << label->objectName().toStdString();
        const QString saved = label->text();
        for (const QString& text : texts + QStringList{FormatBytes(1073731461) + "/s"}) {
            label->setText(text);
            EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(text));
            for (const qreal ratio : {1.0, 2.0}) {
                QImage image(label->size() * ratio, QImage::Format_RGB32);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::black);
                label->render(&image);
                int left = image.width(), right = -1;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if ((image.pixel(x, y) & 0xFFFFFF) != 0) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                const std::string what = label->objectName().toStdString() + " " +
                                         text.toStdString() + " at " + std::to_string(ratio);
                ASSERT_GE(right, 0) << what;
                EXPECT_GT(left, 0) << what;
                EXPECT_LT(right, image.width()) << what;
            }
        }
        label->setText(saved);
    }
}

struct SettingsCase {
    const char* what;
    bool caption, onTop, launch, grid, transparent;
    std::uint32_t percent;
    TColor back, gridColor, downColor, upColor;
    std::uint8_t downType, upType;
};

TEST_F(MeterWindow, ApplySettingsAppliesEveryField) {
    const SettingsCase cases[] = {
        {"defaults", true, true, true, true, true, 80, 0, 0x1F1F1F, clRed, clLime, 0, 0},
        {"plain", false, false, false, false, false, 50, 0xFFFFFF, 0x808080, clBlue, clYellow, 1,
         1},
        {"half", true, false, true, true, true, 50, 0x123456, 0x654321, clMaroon, clGreen, 0, 7},
        {"thirty", false, true, false, false, true, 30, 0, 0x1F1F1F, clRed, clLime, 2, 0},
        {"ninety", true, true, false, true, true, 90, 0, 0x1F1F1F, clRed, clLime, 0, 0},
        // A file can hold less than the dialog offers: raised to 10 %.
        {"zero", true, true, false, true, true, 0, 0, 0x1F1F1F, clRed, clLime, 0, 0},
        {"nine", true, true, false, true, true, 9, 0, 0x1F1F1F, clRed, clLime, 0, 0},
    };
    auto w = MakeWindow();
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMeterSettings& s = Configurator->Settings;
        s.ShowWindowCaption = c.caption;
        s.AlwaysOnTop = c.onTop;
        s.LaunchAtStartup = c.launch;
        s.ShowGridLines = c.grid;
        s.Transparent = c.transparent;
        s.TransparencyPercent = c.percent;
        s.BackColor = c.back;
        s.GridColor = c.gridColor;
        s.DownGraphColor = c.downColor;
        s.UpGraphColor = c.upColor;
        s.DownGraphType = c.downType;
        s.UpGraphType = c.upType;
        Configurator->NotifySettingsChanged(); // the window is the subscriber

        const Qt::WindowFlags flags = w->windowFlags();
        EXPECT_EQ(flags, MeterWindowFlags(c.caption, c.onTop));
        EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), !c.caption);
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint |
                              Qt::WindowSystemMenuHint));
        EXPECT_EQ(QFile::exists(AutoStartEntry()), c.launch);
        if (c.launch) { // the menu entry's icon, by its theme name
            EXPECT_TRUE(
                TempProgramFolder::ReadAll(AutoStartEntry()).contains("\nIcon=korvane-zivav\n"));
        }
        EXPECT_EQ(w->vrScope->ShowGrid(), c.grid);
        EXPECT_EQ(w->vrScope->Color(), c.back);
        EXPECT_EQ(w->vrScope->GridColor(), c.gridColor);
        const std::map<std::uint32_t, int> alphas{{80, 204}, {50, 128}, {30, 76},
                                                  {90, 230}, {0, 26},   {9, 26}};
        EXPECT_EQ(w->AlphaBlendValue(), alphas.at(c.percent));
        EXPECT_EQ(s.TransparencyPercent, c.percent) << "the record keeps its value";
        EXPECT_EQ(qRound(w->windowOpacity() * 255), c.transparent ? w->AlphaBlendValue() : 255);
        EXPECT_EQ(TextColor(w->lblDownValue), ToQColor(c.downColor).rgb());
        EXPECT_EQ(TextColor(w->lblUpValue), ToQColor(c.upColor).rgb());
        EXPECT_EQ(w->vrScope->Channels()[0]->Color(), c.downColor);
        EXPECT_EQ(w->vrScope->Channels()[1]->Color(), c.upColor);
        EXPECT_EQ(w->vrScope->Channels()[0]->Style(), c.downType == 0 ? gsBar : gsLine);
        EXPECT_EQ(w->vrScope->Channels()[1]->Style(), c.upType == 0 ? gsBar : gsLine);
    }
}

// The area byte after each type byte: 0 leaves the type byte's meaning,
// anything else draws that trace as an area.
TEST_F(MeterWindow, ApplySettingsTakesTheAreaBytes) {
    const struct {
        std::uint8_t type, area;
        TGraphStyle style;
    } cases[] = {{0, 0, gsBar},  {1, 0, gsLine},    {1, 1, gsArea}, {0, 1, gsArea},
                 {7, 0, gsLine}, {0, 0xFF, gsArea}, {0, 0, gsBar}};
    auto w = MakeWindow();
    for (const auto& c : cases) {
        TMeterSettings& s = Configurator->Settings;
        s.DownGraphType = c.type;
        s.DownGraphArea = c.area;
        s.UpGraphType = 0;
        s.UpGraphArea = 0;
        Configurator->NotifySettingsChanged();
        EXPECT_EQ(w->vrScope->Channels()[0]->Style(), c.style) << int{c.type} << " " << int{c.area};
        EXPECT_EQ(w->vrScope->Channels()[1]->Style(), gsBar);
        s.UpGraphType = c.type;
        s.UpGraphArea = c.area;
        Configurator->NotifySettingsChanged();
        EXPECT_EQ(w->vrScope->Channels()[1]->Style(), c.style) << int{c.type} << " " << int{c.area};
    }
}

TEST_F(MeterWindow, ApplyingKeepsVisibilityAndPosition) {
    auto w = MakeWindow();
    w->show();
    w->move(100, 120);
    Configurator->Settings.ShowWindowCaption = 0;
    Configurator->Settings.AlwaysOnTop = 0;
    Configurator->NotifySettingsChanged();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pos(), QPoint(100, 120));
    w->acHideExecute();
    Configurator->Settings.ShowWindowCaption = 1;
    Configurator->Settings.AlwaysOnTop = 1;
    Configurator->NotifySettingsChanged();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(MeterWindow, ActionsAndMenu) {
    auto w = MakeWindow();
    TMeterActions* a = w->Actions();
    const struct {
        QAction* action;
        const char* caption;
        QKeySequence shortcut;
        bool visible;
    } expected[] = {
        {a->acHide, "Hide", {}, true},
        {a->acConfiguration, "Configuration", QKeySequence(Qt::Key_F3), true},
        {a->acHistory, "Traffic History", {}, true},
        {a->acHelp, "Help", QKeySequence(Qt::Key_F1), true},
        {a->acUpdate, "Get Update", {}, false},
        {a->acAbout, "About", {}, true},
        {a->acExit, "Exit ", QKeySequence(Qt::CTRL | Qt::Key_X), true},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.action->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(e.action->shortcut(), e.shortcut) << e.caption;
        EXPECT_EQ(e.action->isVisible(), e.visible) << e.caption;
        EXPECT_FALSE(e.action->icon().isNull()) << e.caption;
        EXPECT_EQ(e.action->icon().pixmap(16, 16).size(), QSize(16, 16));
        EXPECT_TRUE(w->actions().contains(e.action)) << "shortcut works in the window";
    }
    const QList<QAction*> items = a->popMain->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0], a->acHide);
    EXPECT_EQ(items[1], w->InterfaceMenu()->menuAction()); // "Interface", a submenu
    EXPECT_EQ(items[2], a->acConfiguration);
    EXPECT_EQ(items[3], a->acHistory);
    EXPECT_EQ(items[4], a->acHelp);
    EXPECT_TRUE(items[5]->isSeparator());
    EXPECT_EQ(items[6], a->acUpdate);
    EXPECT_EQ(items[7], a->acAbout);
    EXPECT_EQ(items[8], a->acExit);
    EXPECT_EQ(items[1]->text(), QStringLiteral("Interface"));
    EXPECT_EQ(w->TrayIcon()->Icon().contextMenu(), a->popMain);

    a->acExit->trigger();
    EXPECT_EQ(terminations, 1);
    w->close();
    EXPECT_EQ(terminations, 2);
}

TEST_F(MeterWindow, HideToggleAndCaptions) {
    auto w = MakeWindow();
    ASSERT_TRUE(w->ShownAtStart());
    w->ShowAtStart();
    EXPECT_TRUE(w->isVisible());
    QAction* acHide = w->Actions()->acHide;
    acHide->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(acHide->text(), QStringLiteral("UnHide"));
    EXPECT_TRUE(w->TrayIcon()->Watching());
    emit w->TrayIcon()->ToggleRequested(); // a left click on the tray icon
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(acHide->text(), QStringLiteral("Hide"));
    EXPECT_FALSE(w->TrayIcon()->Watching());
    EXPECT_TRUE(w->Monitor() == nullptr); // hiding never touches the monitor
}

TEST_F(MeterWindow, HelpOpensTheCurrentDirectorysHelpFile) {
    QTemporaryDir work;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    TempProgramFolder::WriteAll(work.path() + QStringLiteral("/help.chm"), "ITSF");
    auto w = MakeWindow();
    std::vector<QString> opened;
    w->Help()->ShellOpen = [&](const QString& target) { opened.push_back(target); };
    w->Actions()->acHelp->trigger();
    QDir::setCurrent(saved);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("help.chm")});
}

TEST_F(MeterWindow, StartMinimizedShowsOnlyTheTrayIcon) {
    Configurator->Settings.StartMinimized = 1;
    auto w = MakeWindow();
    EXPECT_FALSE(w->ShownAtStart());
    w->ShowAtStart();
    EXPECT_FALSE(w->isVisible());
    QAction* acHide = w->Actions()->acHide;
    EXPECT_EQ(acHide->text(), QStringLiteral("Hide"));
    // Without any tray host the hidden window comes back on its own.
    w->TrayIcon()->TrayAvailable = [] { return false; };
    EXPECT_TRUE(w->TrayIcon()->Watching());
    for (int i = 0; i < TMeterTrayIcon::MissesBeforeShowing; ++i)
        w->TrayIcon()->WatchTick();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(acHide->text(), QStringLiteral("Hide"));
    // A later apply does not decide visibility again.
    Configurator->Settings.StartMinimized = 0;
    Configurator->NotifySettingsChanged();
    EXPECT_FALSE(w->ShownAtStart());
}

TEST_F(MeterWindow, StartMeteringWiresMonitorToDialogAndWindow) {
    auto w = MakeWindow();
    TfrmConfiguration dialog; // exists before the monitor, as at start-up
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("cbxConfigNetInterface"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1); // "All Interfaces"
    w->StartMetering(&dialog);
    ASSERT_NE(w->Monitor(), nullptr);
    EXPECT_TRUE(w->Monitor()->Active());
    EXPECT_TRUE(w->vrScope->Active());
    w->Monitor()->Poll(); // the first tick
    EXPECT_EQ(list->count(), 1 + static_cast<int>(w->Monitor()->Traffics().size()));
    EXPECT_GT(list->count(), 1); // at least the loopback interface
    EXPECT_EQ(w->lblDownValue->text(), FormatBytes(0) + QStringLiteral("/s"));
    EXPECT_EQ(w->vrScope->MaxValue(), 1024);
    w->FormDestroy();
    EXPECT_EQ(w->Monitor(), nullptr);
}

// Without a dialog at the start, the window makes one at the first
// Configuration; it lists the counters the monitor has by then, in the order
// of first sight, and follows the monitor from then on.
TEST_F(MeterWindow, DialogMadeAtFirstUseListsWhatTheMonitorSaw) {
    test::ScriptedTables tables;
    tables.interfaces.rows = {test::MakeRow(2, 0, 0, "eth0"), test::MakeRow(3, 0, 0, "wlan0")};
    auto w = MakeWindow();
    w->StartMetering();
    w->Monitor()->Poll();
    EXPECT_EQ(w->findChild<TfrmConfiguration*>(), nullptr); // not made at the start
    w->acConfigurationExecute();
    auto* dialog = w->findChild<TfrmConfiguration*>();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QComboBox*>(QStringLiteral("cbxConfigNetInterface"));
    ASSERT_NE(list, nullptr);
    const auto names = [list] {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    };
    ASSERT_EQ(list->count(), 3) << names().join(u',').toStdString();
    EXPECT_EQ(dialog->FindInterfaceEntry(2), w->Monitor()->FindTraffic(2));
    EXPECT_EQ(dialog->FindInterfaceEntry(3), w->Monitor()->FindTraffic(3));
    EXPECT_LT(names().indexOf(QRegularExpression(QStringLiteral(".*eth0.*"))),
              names().indexOf(QRegularExpression(QStringLiteral(".*wlan0.*"))));
    // An interface that comes later reaches the dialog made late.
    tables.interfaces.rows.push_back(test::MakeRow(4, 0, 0, "usb0"));
    w->Monitor()->Poll();
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(dialog->FindInterfaceEntry(4), w->Monitor()->FindTraffic(4));
    // A second Configuration reuses it.
    w->acConfigurationExecute();
    EXPECT_EQ(w->findChildren<TfrmConfiguration*>().size(), 1);
    w->FormDestroy();
}

TEST_F(MeterWindow, TicksGoIntoTheHistoryWrittenAtTheEnd) {
    test::ScriptedTables tables;
    tables.routes = {{AF_INET, 2, 0}};
    auto w = MakeWindow();
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    ASSERT_NE(w->MeterHistory().Source(), nullptr);
    const QString file = folder.Root() + QStringLiteral("/data/history.sqlite");
    tables.interfaces.rows = {test::MakeRow(2, 1000, 10, "eth0")};
    w->Monitor()->Poll();
    EXPECT_FALSE(QFile::exists(file)); // opened at the first write
    tables.interfaces.rows = {test::MakeRow(2, 6000, 30, "eth0")};
    w->Monitor()->Poll();
    EXPECT_EQ(w->MeterHistory().Source()->DailyTotals(QStringLiteral("eth0"), 1).back().Down,
              5000U);
    EXPECT_EQ(w->MeterHistory().Source()->DailyTotals(QStringLiteral("all"), 1).back().Up, 20U);
    // The tray's tooltip tells today's totals of the watched sum, this tick
    // included.
    const QString today =
        QStringLiteral("Today: %1 down, %2 up").arg(FormatBytes(5000), FormatBytes(20));
    EXPECT_TRUE(w->TrayIcon()->Icon().toolTip().contains(today))
        << w->TrayIcon()->Icon().toolTip().toStdString();
    // Written, then one tick more: what the file holds and the new tick.
    w->MeterHistory().Flush();
    EXPECT_TRUE(QFile::exists(file));
    tables.interfaces.rows = {test::MakeRow(2, 7000, 30, "eth0")};
    w->Monitor()->Poll();
    EXPECT_EQ(w->MeterHistory().Source()->DailyTotals(QStringLiteral("all"), 1).back().Down, 6000U);
    EXPECT_TRUE(w->TrayIcon()->Icon().toolTip().contains(
        QStringLiteral("Today: %1 down").arg(FormatBytes(6000))));
    w->FormDestroy();
    TTrafficHistory reader(file, TTrafficHistory::TMode::ReadOnly);
    ASSERT_TRUE(reader.Open()) << reader.Problem().toStdString();
    EXPECT_EQ(reader.DailyTotals(QStringLiteral("eth0"), 1).back().Down, 6000U);
}

// The history is written every minute while the meter runs; at the end the
// minute's timer stops, so that the last write is the one that waits for a
// lock, and no write follows it.
TEST_F(MeterWindow, HistoryWrittenEveryMinuteUntilTheEnd) {
    auto w = MakeWindow();
    EXPECT_FALSE(w->MeterHistory().FlushTimer().isActive()) << "before the metering";
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    const QTimer& minute = w->MeterHistory().FlushTimer();
    EXPECT_TRUE(minute.isActive());
    EXPECT_FALSE(minute.isSingleShot());
    EXPECT_EQ(minute.interval(), 60 * 1000);
    w->FormDestroy();
    EXPECT_FALSE(minute.isActive());
    EXPECT_NE(w->MeterHistory().Source(), nullptr) << "still readable after the end";
}

// What an earlier run stored today is in the tooltip from the first ticks,
// before the meter's first write has opened the file.
TEST_F(MeterWindow, TheTooltipCountsTodaysStoredBytesBeforeTheFirstWrite) {
    const QString file = folder.Root() + QStringLiteral("/data/history.sqlite");
    {
        TTrafficHistory earlier(file);
        ASSERT_TRUE(earlier.Open()) << earlier.Problem().toStdString();
        earlier.Add(THistorySource::AllName(), 100000, 300);
        ASSERT_TRUE(earlier.Flush());
    }
    const QStringList names = QDir(folder.Root() + QStringLiteral("/data")).entryList(QDir::Files);
    test::ScriptedTables tables;
    tables.routes = {{AF_INET, 2, 0}};
    auto w = MakeWindow();
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    tables.interfaces.rows = {test::MakeRow(2, 1000, 10, "eth0")};
    w->Monitor()->Poll();
    tables.interfaces.rows = {test::MakeRow(2, 6000, 30, "eth0")};
    w->Monitor()->Poll();
    EXPECT_TRUE(w->TrayIcon()->Icon().toolTip().contains(
        QStringLiteral("Today: %1 down, %2 up").arg(FormatBytes(105000), FormatBytes(320))))
        << w->TrayIcon()->Icon().toolTip().toStdString();
    EXPECT_EQ(QDir(folder.Root() + QStringLiteral("/data")).entryList(QDir::Files), names)
        << "the file opened before the first write";
    w->FormDestroy();
}

TEST_F(MeterWindow, AnExitBeforeTheFirstTickLeavesNoHistoryFile) {
    auto w = MakeWindow();
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    ASSERT_NE(w->MeterHistory().Source(), nullptr);
    w->MeterHistory().Flush();
    w->FormDestroy();
    EXPECT_FALSE(QFile::exists(folder.Root() + QStringLiteral("/data/history.sqlite")));
}

TEST_F(MeterWindow, HistorySwitchedOffByTheEnvironment) {
    qputenv("KORVANE_ZIVAV_HISTORY", "off");
    auto w = MakeWindow();
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    qunsetenv("KORVANE_ZIVAV_HISTORY");
    EXPECT_EQ(w->MeterHistory().Source(), nullptr);
    EXPECT_FALSE(QFile::exists(folder.Root() + QStringLiteral("/data/history.sqlite")));
    ASSERT_NE(w->Monitor(), nullptr);
    w->Monitor()->Poll(); // meters all the same
    w->FormDestroy();
}

TEST_F(MeterWindow, PositionSavedAtTheEndAndRestored) {
    {
        auto w = MakeWindow();
        w->show();
        w->move(-8, 40); // a monitor left of the primary one
        w->hide();       // ending while hidden still saves
        w->FormDestroy();
    }
    const QByteArray file = TempProgramFolder::ReadAll(folder.ConfigFile());
    ASSERT_EQ(file.size(), 44);
    EXPECT_EQ(static_cast<std::uint8_t>(file[38]), 0xF8);
    EXPECT_EQ(static_cast<std::uint8_t>(file[39]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(file[40]), 40);

    CreateConfigurator(folder.ExecutablePath(), [] { return QSize(1280, 800); });
    auto again = MakeWindow();
    EXPECT_EQ(again->pos(), QPoint(-8, 40));
}

// A save that fails at the end (or at the session manager's request) goes to
// the end's own report, which waits for nobody, never to the application's
// error reporting (a modal box); only Exit from the menu marks the user as
// there to read a box.
TEST_F(MeterWindow, FailedSaveAtTheEndIsReportedWithoutTheErrorBoxes) {
    enum class End { Signal, MenuExit, SessionSave };
    for (End end : {End::Signal, End::MenuExit, End::SessionSave}) {
        SCOPED_TRACE(static_cast<int>(end));
        std::vector<std::string> boxed;
        SetApplicationExceptionHandler([&](const std::string& m) { boxed.push_back(m); });
        std::vector<std::pair<QString, bool>> told;
        auto w = MakeWindow();
        w->ReportEndProblem = [&](const QString& text, bool exitChosen) {
            told.emplace_back(text, exitChosen);
        };
        int terminations = 0;
        w->RequestTermination = [&] { ++terminations; };
        QFile::setPermissions(folder.ConfigFile(), QFileDevice::ReadOwner);
        w->move(10, 20);
        if (end == End::MenuExit)
            w->acExitExecute();
        if (end == End::SessionSave)
            w->Positions().SaveForSession();
        else
            w->FormDestroy();
        EXPECT_EQ(terminations, end == End::MenuExit ? 1 : 0);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].first.contains(QStringLiteral("config.kmr")))
            << told[0].first.toStdString();
        EXPECT_EQ(told[0].second, end == End::MenuExit);
        w->FormDestroy();
        if (end != End::SessionSave) {
            EXPECT_EQ(told.size(), 1u) << "FormDestroy runs once";
        }
        w.reset();
        EXPECT_TRUE(boxed.empty()) << boxed.front();
        SetApplicationExceptionHandler(nullptr);
        QFile::setPermissions(folder.ConfigFile(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// An autostart entry that cannot be written (its folder's name is taken by a
// file) is said once, on the notice path, not at every application of the
// settings, and the meter runs on.
TEST_F(MeterWindow, AutoStartThatCannotBeWrittenIsSaidOnce) {
    TempProgramFolder::WriteAll(configHome.path() + QStringLiteral("/autostart"), "a file\n");
    Configurator->Settings.LaunchAtStartup = 1;
    std::fflush(stderr);
    char pattern[] = "/tmp/kz-stderr-XXXXXX";
    const int capture = ::mkstemp(pattern);
    ASSERT_GE(capture, 0);
    const int saved = ::dup(2);
    ::dup2(capture, 2);
    {
        auto w = MakeWindow(); // applies the settings once
        Configurator->NotifySettingsChanged();
        Configurator->NotifySettingsChanged();
        std::fflush(stderr);
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(capture);
    const QString said = QString::fromLocal8Bit(TempProgramFolder::ReadAll(pattern));
    ::unlink(pattern);
    EXPECT_EQ(said.count(QStringLiteral("autostart entry cannot be written")), 1)
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("not a folder"))) << said.toStdString();
    Configurator->Settings.LaunchAtStartup = 0;
}

TEST_F(MeterWindow, ConfigurationAndAboutAreCreatedOnceAndModeless) {
    auto w = MakeWindow();
    TfrmConfiguration dialog;
    w->StartMetering(&dialog);
    w->acConfigurationExecute();
    w->acConfigurationExecute();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Korvane Zivav Configuration"));
    w->acAboutExecute();
    QWidget* about = reinterpret_cast<QWidget*>(w->AboutDialog());
    ASSERT_NE(about, nullptr);
    w->acAboutExecute();
    EXPECT_EQ(reinterpret_cast<QWidget*>(w->AboutDialog()), about);
    EXPECT_TRUE(about->isVisible());
    w->FormDestroy();
}

} // namespace
