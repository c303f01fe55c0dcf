/*
 * Answers the colour preference over D-Bus from scheme_, which serve() sets first and change()
 * updates before broadcasting it, so a read made after the signal agrees with it.
 */
#include "support/fake_portal.h"

#include <QDBusMessage>

namespace {

const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

FakePortal::~FakePortal() {
    bus_.connection().unregisterObject(path);
}

bool FakePortal::serve(uint scheme) {
    scheme_ = scheme;
    QDBusConnection connection = bus_.connection();
    // The object goes on the bus before the name, so a program that reacts to the name appearing
    // finds the object there.
    return connection.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
           connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void FakePortal::change(uint scheme) {
    scheme_ = scheme;
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, "SettingChanged");
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(scheme));
    bus_.connection().send(signal);
}

QDBusVariant FakePortal::Read(const QString& nameSpace, const QString& key) {
    // Reads of any other setting are left out of the count.
    if (nameSpace != u"org.freedesktop.appearance" || key != u"color-scheme")
        return QDBusVariant(QVariant());
    ++reads_;
    // The portal's Read wraps the value in a second variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
}
