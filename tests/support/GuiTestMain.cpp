// Test main for every test binary: a QApplication on the offscreen platform,
// so that widget tests work without a display, also when run by hand. HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR point into a folder that
// lives as long as the process, so that nothing a test does can reach the
// user's own files or meet the user's running meter.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kz-test-home.XXXXXX"));
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    // QTemporaryDir makes the folder 0700, as a runtime folder must be.
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane Zivav"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
