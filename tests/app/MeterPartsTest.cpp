// The meter's pieces that need no window: the scope's range and scale text, the
// opacity byte, the error texts, the autostart entry, the start position and
// the tray icon's clicks.
#include <functional>
#include <stdexcept>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ApplicationErrors.h"
#include "AutoStart.h"
#include "ErrorBoxes.h"
#include "KorvaneErrors.h"
#include "MeterScale.h"
#include "MeterTrayIcon.h"
#include "TempProgramFolder.h"
#include "WindowPlacement.h"

using namespace kz;

namespace {

// ScopeRangeFor picks the smallest 1, 2 or 5 times a power of ten in KiB/s (1024, 2048, 5120,
// 10240, …) that is not below the largest sample, and caps it at 999999999. A missing, zero or
// negative largest gives the 1024 floor. For example, 1025 is past 1024 and so takes 2048, and
// 2049 is past 2048 and so takes 5120.
TEST(MeterScale, RangeIsTheSmallestOneTwoFiveStepAtLeastTheLargestSample) {
    const std::pair<std::optional<std::int64_t>, std::int32_t> cases[] = {
        {std::nullopt, 1024},
        {0, 1024},
        {-5, 1024},
        {1023, 1024},
        {1024, 1024},
        {1025, 2048},
        {1331, 2048}, // 1.3 KB/s
        {2049, 5120},
        {5121, 10240},
        {51200, 51200},
        {51201, 102400},
        {102401, 204800},
        {204801, 512000},
        {512001, 1048576},
        {1048577, 2097152},
        {3000000, 5242880}, // 3 MB/s: 57 % of the height
        {5242881, 10485760},
        {20971521, 52428800},
        {50000000, 52428800},
        {104857601, 209715200},
        {209715201, 524288000},
        {524288000, 524288000},
        {524288001, 999999999}, // the scope's largest value
        {999999999, 999999999},
    };
    for (const auto& [largest, range] : cases) {
        EXPECT_EQ(ScopeRangeFor(largest), range) << largest.value_or(-1);
        // The largest sample fills 40 to 100 % of the height from 1 KiB up.
        if (largest && *largest >= 1024) {
            // A range always holds its largest sample, so the trace never runs off the top of the
            // scope.
            EXPECT_LE(*largest, range);
            // The 40 % bound is checked with integers as largest × 10 ≥ range × 4. For example,
            // 2049 against 5120 gives 20490 ≥ 20480, which just passes; a range one step higher
            // would fail it.
            EXPECT_GE(*largest * 10, std::int64_t{range} * 4) << *largest;
        }
    }
}

// Ranges below 1 MiB are shown as the range divided by 1024 in KB/s, and larger ones as the range
// divided by 1048576 in MB/s. Whole numbers drop their decimals, and the cap 999999999 / 1048576 =
// 953.674… is shown to two places.
TEST(MeterScale, ScaleTextNamesTheRangeInItsUnit) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {1024, "1 KB/s"},           {51200, "50 KB/s"},  {512000, "500 KB/s"},
        {1048576, "1 MB/s"},        {5242880, "5 MB/s"}, {524288000, "500 MB/s"},
        {999999999, "953.67 MB/s"},
    };
    for (const auto& [range, text] : cases)
        EXPECT_EQ(ScaleText(range), QString::fromLatin1(text)) << range;
}

// ScopeSample clamps a 64-bit delta to the scope's largest value rather than casting it. A plain
// 32-bit cast would turn large deltas into negative or zero samples.
TEST(MeterScale, ScopeSampleIsLimitedNeverCut) {
    EXPECT_EQ(ScopeSample(0), 0);
    EXPECT_EQ(ScopeSample(999999999), 999999999);
    EXPECT_EQ(ScopeSample(3000000000u), 999999999);            // a 32-bit cast: negative
    EXPECT_EQ(ScopeSample(std::uint64_t{1} << 32), 999999999); // a 32-bit cast: 0
    EXPECT_EQ(ScopeSample(UINT64_MAX), 999999999);
}

// Alpha is percent × 255 / 100, rounded half to even and clamped at 255. For example, 50 gives
// 127.5 → 128 and 30 gives 76.5 → 76, while 1 gives 2.55 → 3. Anything above 100, up to
// 4000000000, gives 255.
TEST(MeterScale, OpacityAlphaRoundsHalvesToEven) {
    const std::pair<std::uint32_t, int> cases[] = {
        {10, 26},  {20, 51},  {30, 76},  {40, 102},  {50, 128},
        {60, 153}, {70, 178}, {80, 204}, {90, 230},  {100, 255},
        {0, 0},    {1, 3},    {2, 5},    {101, 255}, {4000000000u, 255},
    };
    for (const auto& [percent, alpha] : cases)
        EXPECT_EQ(OpacityAlpha(percent), alpha) << percent << " %";
}

// Below ten percent the window's alpha holds at ten percent's 26, so the window never becomes
// invisible. For example, 11 % gives 28.05 → 28.
TEST(MeterScale, WindowOpacityNeverGoesBelowTenPercent) {
    const std::pair<std::uint32_t, int> cases[] = {
        {0, 26}, {1, 26}, {9, 26}, {10, 26}, {11, 28}, {50, 128}, {100, 255}, {4000000000u, 255},
    };
    for (const auto& [percent, alpha] : cases)
        EXPECT_EQ(WindowOpacityAlpha(percent), alpha) << percent << " %";
}

// A full stop is added only when the last character's code is above '.'. '?' (63) and '/' (47)
// therefore get one, while '!', ')' and '-' are below it and do not. An empty message stays empty.
TEST(ErrorBoxes, FullStopOnlyAfterCharactersAbovePoint) {
    const std::pair<const char*, const char*> cases[] = {
        {"Cannot open file", "Cannot open file."},
        {"Done.", "Done."},
        {"Why?", "Why?."}, // '?' is above '.'
        {"Stop!", "Stop!"},
        {"(see log)", "(see log)"},
        {"a-", "a-"},
        {"path/", "path/."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(RunningErrorText(message), QString::fromUtf8(shown)) << message;
}

// The startup text adds no full stop to the message, unlike the running-error text. The address is
// written in hex after "at".
TEST(ErrorBoxes, StartupTextNamesKindModuleAddressAndMessage) {
    const EFOpenError error("Cannot open file \"/x/config.kmr\". Permission denied");
    const QString text =
        StartupErrorText(error, QStringLiteral("korvane-zivav"), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(text, QStringLiteral("Exception EFOpenError in module korvane-zivav at 0x1234.\n"
                                   "Cannot open file \"/x/config.kmr\". Permission denied"));
}

// On the offscreen platform, ShowErrorBox writes "title: text" and a newline to stderr instead of
// opening a box, so the test run does not block.
TEST(ErrorBoxes, NoModalBoxOnTheOffscreenPlatform) {
    EXPECT_FALSE(CanShowMessageBoxes());
    // Captures stderr so that the exact line written by ShowErrorBox can be compared.
    testing::internal::CaptureStderr();
    ShowErrorBox(QStringLiteral("Korvane Zivav"),
                 QStringLiteral("goes to stderr")); // must not block
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Korvane Zivav: goes to stderr\n");
}

// What the running program shows for an exception that escaped a handler:
// its message, or "Unknown error" for something that is not an exception.
TEST(ErrorBoxes, ReportedExceptionsReachTheBoxWithTheirText) {
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { throw std::runtime_error("Disk full"); }, "Korvane Zivav: Disk full.\n"},
        {[] { throw EFOpenError("Cannot open file \"/x\". Busy!"); },
         "Korvane Zivav: Cannot open file \"/x\". Busy!\n"},
        {[] { throw 42; }, "Korvane Zivav: Unknown error.\n"},
    };
    // Installs an empty handler first and keeps the previous one, which is put back at the end so
    // that other tests see the handler they expect.
    const ExceptionHandler previous = SetApplicationExceptionHandler({});
    InstallErrorBoxReporting();
    for (const auto& [raise, shown] : cases) {
        testing::internal::CaptureStderr();
        try {
            raise();
        } catch (...) {
            // Called inside the catch block, so the handler can rethrow the exception in flight. A
            // std::exception's what() gets the same full-stop rule as RunningErrorText ("Disk
            // full" gains one, "Busy!" does not), and anything else becomes "Unknown error.".
            ReportCurrentException();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), shown);
    }
    SetApplicationExceptionHandler(previous);
}

TEST(AutoStart, ExecValueQuotesAndEscapes) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/kz/bin/korvane-zivav", R"("/opt/kz/bin/korvane-zivav")"},
        {"/home/a b/bin/korvane-zivav", R"("/home/a b/bin/korvane-zivav")"},
        {R"(/x/say "hi"/m)", R"("/x/say \\"hi\\"/m")"},
        {"/x/$HOME/`id`/m", R"("/x/\\$HOME/\\`id\\`/m")"},
        {R"(/x/back\slash/m)", R"("/x/back\\\\slash/m")"},
        {"/x/100%/m", R"("/x/100%%/m")"},
        {"/x/semi;colon&amp/m", R"("/x/semi;colon&amp/m")"},
    };
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(platform::DesktopExecValue(QString::fromUtf8(path)), QString::fromUtf8(exec))
            << path;
}

// Points XDG_CONFIG_HOME at a temporary folder so that autostart entries land there, and restores
// the old value afterwards.
class AutoStartFolder : public ::testing::Test {
protected:
    void SetUp() override {
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved); }
    QTemporaryDir home;
    QByteArray saved;
};

// The entry path is <config home>/autostart/<name>.desktop. RegisterAutoStart creates the folder
// and writes the [Desktop Entry] group with Exec, Name and Icon lines.
TEST_F(AutoStartFolder, EntryIsWrittenReplacedAndRemoved) {
    const QString entry = home.path() + QStringLiteral("/autostart/Korvane Zivav.desktop");
    EXPECT_EQ(platform::AutoStartEntryPath(QStringLiteral("Korvane Zivav")), entry);
    ASSERT_TRUE(platform::RegisterAutoStart(QStringLiteral("Korvane Zivav"),
                                            QStringLiteral("/a b/m"),
                                            QStringLiteral("korvane-zivav")));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/a b/m\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Korvane Zivav\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=korvane-zivav\n")));
    // A second registration rewrites the whole file instead of merging with it, so the Icon line
    // from the first call disappears.
    EXPECT_TRUE(platform::RegisterAutoStart(QStringLiteral("Korvane Zivav"), QStringLiteral("/c")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString replaced = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(replaced.contains(QStringLiteral("\nExec=\"/c\"\n")));
    EXPECT_FALSE(replaced.contains(QStringLiteral("Icon="))); // none asked for
    file.close();
    // Unregistering returns true only when it removed a file. A second call finds nothing and
    // returns false.
    EXPECT_TRUE(platform::UnregisterAutoStart(QStringLiteral("Korvane Zivav")));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(platform::UnregisterAutoStart(QStringLiteral("Korvane Zivav"))); // nothing there
}

// A relative XDG_CONFIG_HOME is ignored, and ~/.config is used in its place.
TEST_F(AutoStartFolder, RelativeConfigHomeFallsBackToHome) {
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(platform::AutoStartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
}

// A plain file named autostart blocks the folder. Registration returns false with a reason naming
// that path instead of throwing.
TEST_F(AutoStartFolder, UnwritableFolderIsReportedNotThrown) {
    QFile blocker(home.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    QString reason;
    EXPECT_FALSE(platform::RegisterAutoStart(QStringLiteral("Korvane Zivav"), QStringLiteral("/m"),
                                             QString(), &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("is a regular file, not a folder")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(blocker.fileName())) << reason.toStdString();
}

// Only a regular file at the entry's name is replaced or removed: a link is
// not followed (its target stays as it was, a dangling one is not made), and
// nothing else is touched. The folder itself may be a link to a folder.
TEST_F(AutoStartFolder, AnythingButARegularFileAtTheEntryIsLeftAlone) {
    const QString folder = home.path() + QStringLiteral("/autostart");
    const QString entry = folder + QStringLiteral("/Korvane Zivav.desktop");
    const QString target = home.path() + QStringLiteral("/target");
    // Each row names a kind of filesystem object, a function that makes one at the entry's path,
    // and the kind word expected in the refusal reason.
    struct Row {
        const char* what;
        std::function<bool()> make;
        const char* kind;
    };
    const Row rows[] = {
        {"link to a file",
         [&] {
             TempProgramFolder::WriteAll(target, "mine\n");
             return QFile::link(target, entry);
         },
         "a symbolic link"},
        {"dangling link", [&] { return QFile::link(target, entry); }, "a symbolic link"},
        {"link to a folder", [&] { return QDir().mkpath(target) && QFile::link(target, entry); },
         "a symbolic link"},
        {"folder", [&] { return QDir().mkpath(entry); }, "a folder"},
        {"named pipe", [&] { return ::mkfifo(QFile::encodeName(entry), 0600) == 0; },
         "a named pipe"},
    };
    // Every row starts from a freshly made autostart folder and ends by removing both the folder
    // and the target, so rows do not see each other's objects.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(row.make());
        QFileInfo before(entry);
        const QByteArray targetBefore = TempProgramFolder::ReadAll(target);
        const bool targetExisted = QFileInfo::exists(target);
        QString reason;
        EXPECT_FALSE(platform::RegisterAutoStart(QStringLiteral("Korvane Zivav"),
                                                 QStringLiteral("/m"), QString(), &reason));
        EXPECT_TRUE(reason.contains(QStringLiteral("is %1, not a regular file, and is left alone")
                                        .arg(QLatin1String(row.kind))))
            << reason.toStdString();
        EXPECT_FALSE(platform::UnregisterAutoStart(QStringLiteral("Korvane Zivav")));
        QFileInfo after(entry);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        // exists() follows links, so a dangling link reports false. isSymLink() is what shows that
        // such a link was still left in place.
        EXPECT_TRUE(after.exists() || after.isSymLink()) << "removed";
        EXPECT_EQ(TempProgramFolder::ReadAll(target), targetBefore) << "written through";
        EXPECT_EQ(QFileInfo::exists(target), targetExisted) << "made through the link";
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile::remove(target);
        QDir(target).removeRecursively();
    }

    // The folder as a link to a folder: written there.
    ASSERT_TRUE(QDir().mkpath(target));
    // The link points from the autostart folder's path to a real folder, so the entry is written
    // into the target folder through it.
    ASSERT_TRUE(QFile::link(target, folder));
    EXPECT_TRUE(platform::RegisterAutoStart(QStringLiteral("Korvane Zivav"), QStringLiteral("/m")));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Korvane Zivav.desktop")).isFile());
    EXPECT_TRUE(platform::UnregisterAutoStart(QStringLiteral("Korvane Zivav")));
}

// left and top are the stored unsigned 16-bit fields, read back as signed positions.
struct PlacementCase {
    const char* what;
    std::uint16_t left, top;
    QPoint expected;
};

// Each 16-bit field is taken as signed, so 65528 becomes -8 and 65526 becomes -10. A frame left
// partly on a screen keeps its spot. One that reaches no screen at all falls back to the default
// position for a 1280 × 800 screen, which is (970, 650).
TEST(WindowPlacement, SignedFieldsAndUnreachablePositions) {
    const QList<QRect> screens{QRect(0, 0, 1280, 800)};
    const QSize frame(292, 91);
    const PlacementCase cases[] = {
        {"default spot", 970, 650, QPoint(970, 650)},
        {"left of the origin", 65528, 40, QPoint(-8, 40)},
        {"above the origin", 100, 65526, QPoint(100, -10)},
        {"partly off the right edge", 1200, 700, QPoint(1200, 700)},
        {"monitor unplugged, right", 3000, 100, QPoint(970, 650)},
        {"monitor unplugged, left", 65536 - 1000, 100, QPoint(970, 650)},
        {"below every screen", 100, 2000, QPoint(970, 650)},
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(
            InitialWindowPosition(c.left, c.top, frame, screens, DefaultSettings({1280, 800})),
            c.expected)
            << c.what;
    // A second monitor left of the primary keeps a window placed there.
    const QList<QRect> two{QRect(-1920, 0, 1920, 1080), QRect(0, 0, 1280, 800)};
    // With a 1920-wide screen left of the origin, -1000 lies on a screen and is kept instead of
    // being reset.
    EXPECT_EQ(InitialWindowPosition(65536 - 1000, 100, frame, two, DefaultSettings({3200, 1080})),
              QPoint(-1000, 100));
}

// The settings dialog (608 x 413 and openbox's frame) and the history window
// on the meter's screen: whole, inside the work area, and off the meter
// wherever the area leaves room for that. Sizes are in device-independent
// pixels: a 1366 x 768 screen at 150 % is 911 x 512 of them.
TEST(WindowPlacement, MeterWindowsOpenInsideTheWorkAreaAndOffTheMeter) {
    // The expected positions centre this frame in the work area when the meter leaves it clear. In
    // the first case, (1280 − 610) / 2 = 335 and (776 − 438) / 2 = 169.
    const QSize dialog(610, 438);
    const struct {
        const char* what;
        QRect area;
        QRect meter;
        QPoint expected;
        int mostCovered; // pixels of the meter that cannot be kept clear
    } cases[] = {
        {"1280 x 800, meter at its default spot",
         {0, 0, 1280, 776},
         {970, 650, 290, 66},
         {335, 169},
         0},
        {"1920 x 1080, meter top left", {0, 0, 1920, 1056}, {10, 10, 290, 66}, {655, 309}, 0},
        {"1366 x 768 at 150 %, meter at its default spot",
         {0, 0, 911, 496},
         {601, 362, 290, 66},
         {0, 58},
         9 * 66},
        {"911 x 512 without a panel, meter at the top",
         {0, 0, 911, 512},
         {300, 0, 290, 66},
         {139, 74},
         0},
        {"1024 x 768, meter in the middle: beside it, as little over it as can be",
         {0, 0, 1024, 744},
         {367, 339, 290, 66},
         {0, 152},
         243 * 66},
        {"second screen right of the first",
         {1920, 0, 1280, 1024},
         {2970, 900, 290, 66},
         {2255, 293},
         0},
        {"screen left of the origin", {-1280, 0, 1280, 1024}, {-1270, 10, 290, 66}, {-944, 293}, 0},
        {"panel on top", {0, 30, 1280, 770}, {0, 0, 0, 0}, {335, 196}, 0},
        {"area smaller than the dialog", {0, 24, 600, 400}, {0, 0, 0, 0}, {0, 24}, 0},
    };
    for (const auto& c : cases) {
        // In the 150 % case the frame fits only in the rows from 58 down to 496, and it is pushed
        // left to x = 0. The meter starts at x = 601, so the frame's columns 601 to 609 overlap it
        // over its full 66 rows, which is 9 × 66 pixels.
        const QPoint at = MeterWindowFramePosition(dialog, c.meter, c.area);
        EXPECT_EQ(at, c.expected) << c.what;
        const QRect frame(at, dialog);
        // The caption is always reachable; the whole frame when it fits.
        EXPECT_TRUE(c.area.contains(frame.topLeft())) << c.what;
        if (c.area.width() >= dialog.width() && c.area.height() >= dialog.height()) {
            EXPECT_TRUE(c.area.contains(frame)) << c.what;
        }
        // The overlap is measured as an area, which is zero when the frame and the meter do not
        // touch.
        const QRect covered = frame.intersected(c.meter);
        EXPECT_LE(covered.isEmpty() ? 0 : covered.width() * covered.height(), c.mostCovered)
            << c.what;
    }
}

// The client size is the wanted size, shrunk to the area less the frame's margins (2 across, 25
// down) but never below the minimum. For example, 721 across leaves 719, and an area 300 high
// leaves 275, which is raised to the minimum of 310.
TEST(WindowPlacement, ResizableWindowShrinksToTheWorkAreaNotBelowItsMinimum) {
    const QMargins frame(1, 20, 1, 5);
    const QSize wanted(720, 540), minimum(300, 310);
    const struct {
        QRect area;
        QSize expected;
    } cases[] = {
        {{0, 0, 1280, 776}, {720, 540}},   // room enough
        {{0, 0, 722, 565}, {720, 540}},    // just enough
        {{0, 0, 721, 565}, {719, 540}},    // one short across
        {{0, 0, 911, 496}, {720, 471}},    // 1366 x 768 at 150 %, panel below
        {{0, 0, 683, 384}, {681, 359}},    // 1024 x 600 at 150 %
        {{0, 0, 400, 300}, {398, 310}},    // less than the minimum high
        {{100, 50, 200, 200}, {300, 310}}, // less than the minimum both ways
    };
    for (const auto& c : cases)
        EXPECT_EQ(FittedClientSize(wanted, minimum, frame, c.area), c.expected)
            << c.area.width() << "x" << c.area.height();
}

// Both Trigger and DoubleClick emit ToggleRequested, so a quick pair of left clicks toggles twice.
// Context and MiddleClick emit nothing.
TEST(MeterTrayIcon, EveryLeftClickTogglesRightClickDoesNot) {
    TMeterTrayIcon tray(nullptr, nullptr);
    QSignalSpy toggles(&tray, &TMeterTrayIcon::ToggleRequested);
    tray.IconActivated(QSystemTrayIcon::Trigger);
    tray.IconActivated(QSystemTrayIcon::DoubleClick); // the second of two quick clicks
    EXPECT_EQ(toggles.count(), 2);
    tray.IconActivated(QSystemTrayIcon::Context);
    tray.IconActivated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(toggles.count(), 2);
    EXPECT_EQ(tray.Icon().toolTip(), QStringLiteral("Right Click to Show Menu"));
    EXPECT_FALSE(tray.Icon().icon().isNull());
}

// TrayAvailable is replaced so that each WatchTick sees a chosen answer. A single miss emits
// nothing, and a hit in between starts the count over.
TEST(MeterTrayIcon, HiddenWindowComesBackWhenNoTrayHostStays) {
    TMeterTrayIcon tray(nullptr, nullptr);
    bool available = true;
    tray.TrayAvailable = [&] { return available; };
    QSignalSpy shows(&tray, &TMeterTrayIcon::ShowRequested);
    tray.WatchWhileHidden(true);
    EXPECT_TRUE(tray.Watching());
    for (int i = 0; i < 5; ++i)
        tray.WatchTick();
    EXPECT_EQ(shows.count(), 0); // a tray host is there
    available = false;
    tray.WatchTick();
    EXPECT_EQ(shows.count(), 0); // one miss may be a restarting host
    available = true;
    tray.WatchTick();
    available = false;
    tray.WatchTick();
    EXPECT_EQ(shows.count(), 0);
    // The second miss in a row emits ShowRequested once and ends the watch. Starting a watch and
    // then switching it off leaves no watch running.
    tray.WatchTick();
    EXPECT_EQ(shows.count(), 1);
    EXPECT_FALSE(tray.Watching());
    tray.WatchWhileHidden(true);
    tray.WatchWhileHidden(false);
    EXPECT_FALSE(tray.Watching());
}

} // namespace
