// The baseline of the meter's benchmark: a bare Qt Widgets program with one
// small window whose label changes once a second, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label;
    label.setWindowTitle(QStringLiteral("Bare Widgets"));
    label.resize(290, 66);
    auto update = [&label] { label.setText(QTime::currentTime().toString()); };
    update();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, update);
    timer.start(1000);
    label.show();
    return QApplication::exec();
}
