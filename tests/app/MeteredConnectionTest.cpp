// Whether the connection is metered, asked of NetworkManager on a bus: a
// real dbus-daemon at an address of the test's own stands for the system
// bus. NetworkManager itself cannot run in a test, so a small object on a
// second connection owns its name and carries its one Metered property,
// as the manager object does (a D-Bus "u" holding NMMetered).
#include <memory>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "MeteredConnection.h"
#include "TrayToolTip.h"

using namespace kz;

class TNetworkManagerProperty : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint Metered READ Metered)
public:
    uint value = 0;
    uint Metered() const { return value; }
};

// Counts the manager's PropertiesChanged signals on the meter's connection:
// they reach it in the same order and turn as they reach the meter's object,
// so once it has seen the last one, so has the meter.
class TSignalCounter : public QObject {
    Q_OBJECT
public:
    int seen = 0;
public slots:
    void Seen(const QString&, const QVariantMap&, const QStringList&) { ++seen; }
};

namespace {

// A dbus-daemon of the test's own, ended with the test.
class PrivateBus {
public:
    PrivateBus() {
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"),
             QStringLiteral("--print-address=1"),
             QStringLiteral("--address=unix:path=") + dir.path() + QStringLiteral("/bus")});
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start();
        if (!daemon.waitForStarted(10000))
            return;
        // The address comes as one line once the daemon listens.
        while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names)
            QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished(10000);
    }
    QDBusConnection Connect(const QString& name) {
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }
    QString address;

private:
    // Named here: the default name holds the program name, whose space a bus
    // address cannot carry.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kz-bus.XXXXXX")};
    QProcess daemon;
    QStringList names;
};

// NetworkManager's name and manager object on its own connection.
struct FakeManager {
    FakeManager(PrivateBus& bus, uint metered) : connection(bus.Connect(QStringLiteral("nm"))) {
        property.value = metered;
        connection.registerObject(TMeteredConnection::ObjectPath(), &property,
                                  QDBusConnection::ExportAllProperties);
        registered = connection.registerService(TMeteredConnection::ServiceName());
    }
    void Announce(const QString& interface, uint metered) {
        property.value = metered;
        QDBusMessage signal = QDBusMessage::createSignal(
            TMeteredConnection::ObjectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal
            << interface << QVariantMap{{QStringLiteral("Metered"), QVariant::fromValue(metered)}}
            << QStringList();
        connection.send(signal);
    }
    void Leave() { connection.unregisterService(TMeteredConnection::ServiceName()); }
    QDBusConnection connection;
    TNetworkManagerProperty property;
    bool registered = false;
};

constexpr int AnswerMs = 10000; // a guard against a lost answer, not a speed bound

} // namespace

TEST(MeteredConnection, NetworkManagerValues) {
    const struct {
        uint value;
        bool metered;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}, {5, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TMeteredConnection::IsMeteredValue(c.value), c.metered) << c.value;
}

// No bus at all: not metered, and no answer is awaited.
TEST(MeteredConnection, WithoutABusNothingIsMetered) {
    TMeteredConnection metered;
    QSignalSpy changed(&metered, &TMeteredConnection::Changed);
    metered.Start(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                QStringLiteral("none")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(metered.Metered());
    EXPECT_EQ(changed.count(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// The manager's value at start, its changes, its end, and a manager that
// starts after the meter.
TEST(MeteredConnection, FollowsNetworkManager) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    {
        FakeManager manager(bus, 3);
        ASSERT_TRUE(manager.registered);
        TMeteredConnection metered;
        QSignalSpy changed(&metered, &TMeteredConnection::Changed);
        QDBusConnection meterBus = bus.Connect(QStringLiteral("meter"));
        metered.Start(meterBus);
        EXPECT_FALSE(metered.Metered()) << "answered before the bus could: Start waited";
        ASSERT_TRUE(changed.wait(AnswerMs));
        EXPECT_TRUE(metered.Metered());

        // A change of another interface's property is not the manager's:
        // the device's values between the manager's change nothing.
        TSignalCounter counter;
        ASSERT_TRUE(meterBus.connect(
            TMeteredConnection::ServiceName(), TMeteredConnection::ObjectPath(),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
            &counter, SLOT(Seen(QString, QVariantMap, QStringList))));
        manager.Announce(TMeteredConnection::InterfaceName(), 4);
        manager.Announce(QStringLiteral("org.freedesktop.NetworkManager.Device"), 1);
        manager.Announce(TMeteredConnection::InterfaceName(), 2);
        manager.Announce(QStringLiteral("org.freedesktop.NetworkManager.Device"), 3);
        manager.Announce(TMeteredConnection::InterfaceName(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.seen == 5; }, AnswerMs));
        QList<bool> values;
        for (const QList<QVariant>& call : changed)
            values << call.at(0).toBool();
        EXPECT_EQ(values, (QList<bool>{true, false, true}))
            << "another interface's change was taken";
        EXPECT_TRUE(metered.Metered());

        manager.Leave();
        ASSERT_TRUE(changed.wait(AnswerMs));
        EXPECT_FALSE(metered.Metered());
        QDBusConnection::disconnectFromBus(QStringLiteral("meter"));
        QDBusConnection::disconnectFromBus(QStringLiteral("nm"));
    }

    // No manager at first: nothing; then one starts on a metered link.
    TMeteredConnection metered;
    QSignalSpy changed(&metered, &TMeteredConnection::Changed);
    metered.Start(bus.Connect(QStringLiteral("meter2")));
    QTest::qWait(200);
    EXPECT_FALSE(metered.Metered());
    FakeManager manager(bus, 1);
    ASSERT_TRUE(manager.registered);
    ASSERT_TRUE(changed.wait(AnswerMs));
    EXPECT_TRUE(metered.Metered());
}

TEST(MeteredConnection, TooltipSaysSoBeforeTheHint) {
    const QString text = TrayToolTipText(QStringLiteral("1.00 KB/s"), QStringLiteral("2.00 KB/s"),
                                         std::nullopt, {QString(), MeteredConnectionNote()});
    EXPECT_EQ(text, QStringLiteral("Download: 1.00 KB/s\nUpload: 2.00 KB/s\nMetered connection\n"
                                   "Right Click to Show Menu"));
}

#include "MeteredConnectionTest.moc"
