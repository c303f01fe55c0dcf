#include "support/private_bus.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

// What a desktop's accessibility service answers: where the accessibility bus is.
class AccessibilityBusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    explicit AccessibilityBusService(QString address)
        : m_address(std::move(address)) {}

public Q_SLOTS:
    // D-Bus callers use this slot by its name, so renaming it would break them.
    QString GetAddress() const { return m_address; }

private:
    QString m_address;
};

// A session bus that starts no service of its own accord: what runs on it is what the test put
// there. The desktop's service files would start, say, the machine's own keyring daemon, with the
// real home, the first time a program asks for stored passwords.
constexpr char kConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus() {
    const QString configuration = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly) || file.write(kConfiguration) < 0)
        return;
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {"--config-file=" + configuration, "--nofork", "--nopidfile", "--print-address",
                    "--address=unix:path=" + m_folder.filePath("bus")});
    if (!m_daemon.waitForStarted(5000))
        return;
    const QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
}

PrivateBus::~PrivateBus() {
    // The service goes first, while the connection it is registered on still exists.
    m_accessibilityService.reset();
    if (!m_address.isEmpty())
        QDBusConnection::disconnectFromBus(m_address);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

QDBusConnection PrivateBus::connection() const {
    // Named after the address: one connection per bus, however often it is asked for.
    return m_address.isEmpty() ? QDBusConnection(QStringLiteral("no bus"))
                               : QDBusConnection::connectToBus(m_address, m_address);
}

bool PrivateBus::serveAccessibility() {
    m_accessibilityService = std::make_unique<AccessibilityBusService>(m_address);
    QDBusConnection bus = connection();
    // The object is registered before the name, so a program that sees the name appear can already
    // call it.
    return bus.registerObject(QStringLiteral("/org/a11y/bus"), m_accessibilityService.get(),
                              QDBusConnection::ExportAllSlots) &&
           bus.registerService(QStringLiteral("org.a11y.Bus"));
}

#include "private_bus.moc"
