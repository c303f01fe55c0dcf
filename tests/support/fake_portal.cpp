#include "support/fake_portal.h"

#include <QDBusMessage>
#include <QDeadlineTimer>

namespace {

const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

FakePortal::FakePortal()
    : connection_(QStringLiteral("unconnected")) {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address",
                                  "--address=unix:path=" + folder_.filePath("bus")});
    if (!daemon_.waitForStarted(5000))
        return;
    const QDeadlineTimer deadline(10000);
    while (!daemon_.canReadLine() && !deadline.hasExpired()) {
        daemon_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    if (!address_.isEmpty())
        connection_ = QDBusConnection::connectToBus(address_, QStringLiteral("fake-portal"));
}

FakePortal::~FakePortal() {
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000))
        daemon_.kill();
    daemon_.waitForFinished(5000);
}

bool FakePortal::serve(uint scheme) {
    scheme_ = scheme;
    return connection_.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
           connection_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void FakePortal::change(uint scheme) {
    scheme_ = scheme;
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, "SettingChanged");
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(scheme));
    connection_.send(signal);
}

QDBusVariant FakePortal::Read(const QString& nameSpace, const QString& key) {
    if (nameSpace != u"org.freedesktop.appearance" || key != u"color-scheme")
        return QDBusVariant(QVariant());
    // The portal's Read wraps the value in a second variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
}
