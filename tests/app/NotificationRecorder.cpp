// A desktop notification service for tests: owns org.freedesktop.Notifications
// on the session bus it is started on, answers Notify as a real one does, and
// appends "<summary>\t<body>" of each call as a line to the file it is given.
// Writes "<file>.ready" once it owns the name. With --hang it records each
// call and then never answers, as a notification service that hangs.
//   kz_notification_recorder <file> [--hang]
#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class TNotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    TNotificationRecorder(QString path, bool hang) : path(std::move(path)), hang(hang) {}

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        QFile file(path);
        if (file.open(QIODevice::Append))
            file.write((summary + QLatin1Char('\t') + body + QLatin1Char('\n')).toUtf8());
        file.close();
        if (hang)
            QThread::sleep(3600);
        return ++lastId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QString path;
    bool hang;
    uint lastId = 0;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bool hang = argc == 3 && qstrcmp(argv[2], "--hang") == 0;
    if (argc != 2 && !hang) {
        std::fprintf(stderr, "usage: kz_notification_recorder <file> [--hang]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    TNotificationRecorder recorder(path, hang);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "kz_notification_recorder: cannot own the name on the bus\n");
        return 1;
    }
    QFile ready(path + QStringLiteral(".ready"));
    ready.open(QIODevice::WriteOnly);
    ready.close();
    return QCoreApplication::exec();
}

#include "NotificationRecorder.moc"
