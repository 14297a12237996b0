#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace kz {

// Whether NetworkManager marks the computer's connection as metered: its
// manager's Metered property on the system bus, asked without waiting and
// followed through the property's change signal. Without a bus, or while
// NetworkManager does not run, the connection counts as not metered and
// nothing waits for an answer; NetworkManager starting later is noticed.
//
// Plain Qt D-Bus, which the meter loads anyway, rather than Qt Network's
// network information: that library and its plugins would cost the meter
// about 3.7 MB of resident memory for one number.
class TMeteredConnection : public QObject {
    Q_OBJECT
public:
    explicit TMeteredConnection(QObject* parent = nullptr);

    // Asks the bus (the system bus where NetworkManager lives, or a test's)
    // and follows it from now on. A disconnected bus leaves Metered false.
    void Start(const QDBusConnection& bus);
    bool Metered() const { return metered; }

    // NetworkManager's metered values: 1 yes and 3 guessed yes are metered;
    // 0 unknown, 2 no and 4 guessed no are not.
    static bool IsMeteredValue(uint value);

    static QString ServiceName();
    static QString ObjectPath();
    static QString InterfaceName();

signals:
    void Changed(bool metered);

private slots:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    void Ask();
    void Answered(QDBusPendingCallWatcher* call);
    void Set(bool value);

    QDBusConnection bus{QString()};
    QDBusServiceWatcher* service = nullptr;
    bool metered = false;
};

} // namespace kz
