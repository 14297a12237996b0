/*
 * Follows NetworkManager's Metered property over D-Bus. Start subscribes to PropertiesChanged,
 * watches the service's owner and asks once. Ask sends an asynchronous Get, whose reply arrives in
 * Answered. A change signal either carries the value or, when the property is only invalidated,
 * leads to a fresh Ask. Every path ends in Set, which emits Changed only when the value really
 * changes.
 */
#include "MeteredConnection.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace kz {

namespace {

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString MeteredProperty = QStringLiteral("Metered");

} // namespace

TMeteredConnection::TMeteredConnection(QObject* parent) : QObject(parent) {}

QString TMeteredConnection::ServiceName() {
    return QStringLiteral("org.freedesktop.NetworkManager");
}

QString TMeteredConnection::ObjectPath() {
    return QStringLiteral("/org/freedesktop/NetworkManager");
}

QString TMeteredConnection::InterfaceName() {
    return QStringLiteral("org.freedesktop.NetworkManager");
}

bool TMeteredConnection::IsMeteredValue(uint value) {
    return value == 1 || value == 3;
}

void TMeteredConnection::Start(const QDBusConnection& on) {
    bus = on;
    // On a disconnected bus nothing is subscribed, watched or asked, and metered stays false.
    if (!bus.isConnected())
        return;
    // The slot is named by its signature, so PropertiesChanged must remain a declared slot taking
    // these three argument types.
    bus.connect(ServiceName(), ObjectPath(), PropertiesInterface,
                QStringLiteral("PropertiesChanged"), this,
                SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    // A NetworkManager that starts (or restarts) after the meter is asked
    // afresh; one that ends leaves nothing metered.
    service =
        new QDBusServiceWatcher(ServiceName(), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(service, &QDBusServiceWatcher::serviceRegistered, this, [this] { Ask(); });
    // When the service goes away the value is set directly, since there is nobody left to ask.
    connect(service, &QDBusServiceWatcher::serviceUnregistered, this, [this] { Set(false); });
    Ask();
}

void TMeteredConnection::Ask() {
    QDBusMessage get = QDBusMessage::createMethodCall(ServiceName(), ObjectPath(),
                                                      PropertiesInterface, QStringLiteral("Get"));
    // Never start NetworkManager for this: only a running one answers.
    get.setAutoStartService(false);
    // Get takes the interface first, then the property name.
    get << InterfaceName() << MeteredProperty;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &TMeteredConnection::Answered);
}

void TMeteredConnection::Answered(QDBusPendingCallWatcher* call) {
    // deleteLater is used because the watcher is still emitting finished when this runs.
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    // An error (no such service, an old NetworkManager without the
    // property) says nothing about the connection.
    if (reply.isError()) {
        Set(false);
        return;
    }
    bool isNumber = false;
    // A variant that is not a number leaves isNumber false, which counts as not metered.
    const uint value = reply.value().variant().toUInt(&isNumber);
    Set(isNumber && IsMeteredValue(value));
}

void TMeteredConnection::PropertiesChanged(const QString& interface, const QVariantMap& changed,
                                           const QStringList& invalidated) {
    // The subscription receives changes for every interface of the object, so any other interface
    // is ignored.
    if (interface != InterfaceName())
        return;
    if (const auto found = changed.find(MeteredProperty); found != changed.end()) {
        bool isNumber = false;
        const uint value = found->toUInt(&isNumber);
        Set(isNumber && IsMeteredValue(value));
    } else if (invalidated.contains(MeteredProperty)) {
        // An invalidation carries no value, so the value is fetched again.
        Ask();
    }
}

void TMeteredConnection::Set(bool value) {
    // Repeated values are dropped here, so Changed fires only on a real change.
    if (metered == value)
        return;
    metered = value;
    emit Changed(metered);
}

} // namespace kz
