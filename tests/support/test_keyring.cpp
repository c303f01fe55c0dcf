/*
 * The constructor lays out a temporary home, starts the secrets daemon on the private bus, hands
 * it the password on standard input and waits for the Secret Service name to get an owner, which
 * decides isRunning(). environment() is the one description of that setup: the daemon starts with
 * it, client programs can be given it, and useInThisProcess() copies it into the calling process.
 * holdsEntry() asks over the bus, while filesHolding() reads the home's files directly.
 */
#include "support/test_keyring.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTimer>

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
// Unlocks the login keyring, which the daemon makes with it on its first start.
constexpr char kPassword[] = "keyring of the tests";
constexpr int kStartLimitMs = 15000;

// The variables that name a desktop; QtKeychain looks for that desktop's wallet when one is named.
const char* const kDesktopVariables[] = {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                         "KDE_FULL_SESSION", "KDE_SESSION_VERSION"};

// Waits until `name` has an owner on `bus`; false when the limit passed first.
bool waitForOwner(QDBusConnection bus, const QString& name, int limitMs) {
    // The watch starts before the first ownership check, so that a name registered between that
    // check and the loop still ends the loop.
    QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (!bus.interface()->isServiceRegistered(name))
        loop.exec();
    // The loop ends the same way for a registration and for the time limit, so the bus is asked
    // again to tell them apart.
    return bus.interface()->isServiceRegistered(name);
}

} // namespace

TestKeyring::TestKeyring(const PrivateBus& bus)
    : m_bus(bus) {
    // Without a home or a bus no daemon is started, and m_running stays false.
    if (!m_home.isValid() || !bus.isRunning())
        return;
    const QDir home(m_home.path());
    for (const char* folder : {"data", "config", "cache", "runtime"})
        home.mkpath(QString::fromLatin1(folder));
    // The XDG base directory specification wants the runtime folder open to its owner alone.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_daemon.setProcessEnvironment(environment());
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                    QStringLiteral("--components=secrets"), QStringLiteral("--control-directory"),
                    home.filePath(QStringLiteral("runtime/keyring"))});
    if (!m_daemon.waitForStarted(5000))
        return;
    // The daemon reads the password up to the end of its input, so the channel has to be closed
    // before it goes on to unlock.
    m_daemon.write(kPassword);
    m_daemon.closeWriteChannel();
    // A started process does not serve the store yet; only the owned bus name shows that it does.
    m_running = waitForOwner(m_bus.connection(), kSecrets, kStartLimitMs);
}

TestKeyring::~TestKeyring() {
    // Asks first and kills after five seconds. The last wait collects a killed process before
    // QProcess is destroyed, and returns at once when the daemon has already ended.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

QByteArray TestKeyring::output() {
    return m_daemon.readAll();
}

QProcessEnvironment TestKeyring::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir home(m_home.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    for (const char* variable : kDesktopVariables)
        environment.remove(QString::fromLatin1(variable));
    return environment;
}

void TestKeyring::useInThisProcess() const {
    const QProcessEnvironment wanted = environment();
    // The desktop variables are merely absent from the wanted environment, and the loop below only
    // sets variables, so they are unset here.
    for (const char* variable : kDesktopVariables)
        qunsetenv(variable);
    for (const QString& name : wanted.keys())
        qputenv(name.toLocal8Bit().constData(), wanted.value(name).toLocal8Bit());
}

bool TestKeyring::holdsEntry(const QString& service) const {
    using Attributes = QMap<QString, QString>;
    // The map can travel as a D-Bus argument only once its type is registered; registering it
    // again does no harm.
    qDBusRegisterMetaType<Attributes>();
    QDBusMessage search = QDBusMessage::createMethodCall(
        kSecrets, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // QtKeychain's entries name their service "server".
    search << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}});
    const QDBusMessage reply = m_bus.connection().call(search, QDBus::Block, 5000);
    // SearchItems answers with two lists of paths, unlocked and locked items, and an entry in
    // either counts. A failed call reads as no entry.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    for (const QVariant& paths : reply.arguments())
        if (!qdbus_cast<QList<QDBusObjectPath>>(paths).isEmpty())
            return true;
    return false;
}

QStringList TestKeyring::filesHolding(const QByteArray& secret) const {
    QStringList found;
    QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found.append(file.fileName());
    }
    return found;
}
