/*
 * Exports its slots as a D-Bus object, so that a client's calls land in a list the test can read,
 * and sends action signals back on demand. Clients reach it once serve() has succeeded, and
 * destruction withdraws both the name and the object.
 */
#include "support/fake_notification_service.h"

#include <QDBusMessage>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FakeNotificationService::FakeNotificationService(QDBusConnection bus)
    : m_bus(std::move(bus)) {}

FakeNotificationService::~FakeNotificationService() {
    m_bus.unregisterService(service);
    m_bus.unregisterObject(path);
}

bool FakeNotificationService::serve() {
    // The object goes first, so a client that sees the name appear already finds something behind
    // it.
    return m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
           m_bus.registerService(service);
}

void FakeNotificationService::invoke(uint id, const QString& actionKey) {
    // The service name doubles as the interface name here. The id is not checked against the shown
    // notifications.
    QDBusMessage signal = QDBusMessage::createSignal(path, service, "ActionInvoked");
    signal << id << actionKey;
    m_bus.send(signal);
}

QStringList FakeNotificationService::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
}

uint FakeNotificationService::Notify(const QString& appName, uint, const QString&,
                                     const QString& summary, const QString& body,
                                     const QStringList& actions, const QVariantMap&, int) {
    // Ids start at 1, and each call appends a new entry.
    m_shown.append({++m_lastId, appName, summary, body, actions});
    return m_lastId;
}

void FakeNotificationService::CloseNotification(uint) {}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version,
                                                      QString& specVersion) {
    vendor = QStringLiteral("Tarnel tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}
