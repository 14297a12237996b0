// Test main for every test binary: a QApplication on the offscreen platform,
// so that widget tests work without a display, also when run by hand.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane Zivav"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
