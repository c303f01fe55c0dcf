// The program as a user meets it on a first start: on a private X server, with the hub search
// pointed at the fake hub on 127.0.0.1. The test reads the screen and acts on it through the
// accessibility tree, which the program publishes on a private bus.
#include "support/fake_hub.h"
#include "x11_display.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// The object path under which an application registered with AT-SPI exposes the root of its tree,
// so the walk in nodes() starts here for each connection.
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Qt keeps bus connections under a name within the process. Connecting again with this name
// returns the connection already open, and disconnectFromBus() needs the same name to let go of
// it.
const QString kBusName = QStringLiteral("connect-e2e");

// One node of the program's accessibility tree.
struct Node {
    QString service;
    QString path;
    QString name;
};

// Bytes that are not a JSON object give an empty object, so a malformed request body shows up as a
// failed comparison against the expected fields.
QJsonObject json(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// What a desktop's accessibility service answers: where the accessibility bus is.
class AccessibilityBusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    explicit AccessibilityBusService(QString address)
        : m_address(std::move(address)) {}

public Q_SLOTS:
    // The slot's name is the D-Bus method name that callers use, which is why it is capitalised.
    // It is reachable because serveAccessibility() exports all slots under the interface named in
    // Q_CLASSINFO.
    QString GetAddress() const { return m_address; }

private:
    QString m_address;
};

// A private message bus, the program's session bus, that also serves as its accessibility bus.
class PrivateBus {
public:
    // Failure to start leaves the address empty, and the test checks for that before it uses the
    // bus.
    PrivateBus() {
        // With --nofork the daemon stays the direct child of m_daemon, so terminate() in the
        // destructor reaches it. --print-address makes it write its address to standard output
        // once it listens.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {"--session", "--nofork", "--nopidfile", "--print-address",
                        "--address=unix:path=" + m_folder.filePath("bus")});
        if (!m_daemon.waitForStarted(5000))
            return;
        // One wake-up may bring only part of the line, hence the loop until a whole line is there
        // or ten seconds have passed. The lower bound of 1 ms covers a deadline that runs out
        // between the check and the wait.
        const QDeadlineTimer deadline(10000);
        while (!m_daemon.canReadLine() && !deadline.hasExpired())
            m_daemon.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus() {
        // The test's own connection is given up before the daemon behind it is stopped.
        QDBusConnection::disconnectFromBus(kBusName);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] QString address() const { return m_address; }
    // The first call connects and later ones return the same connection. The service registered in
    // serveAccessibility() and the calls of AccessibilityTree therefore share one unique bus name,
    // which is what lets nodes() recognise and skip the test itself.
    [[nodiscard]] QDBusConnection connection() const {
        return QDBusConnection::connectToBus(m_address, kBusName);
    }
    // Tells programs on the bus to publish their accessibility tree on it.
    bool serveAccessibility() {
        // registerObject() does not take ownership, so the member keeps the service alive. The
        // object is registered before the name, so whoever sees the name on the bus finds an
        // object that answers.
        m_service = std::make_unique<AccessibilityBusService>(m_address);
        QDBusConnection bus = connection();
        return bus.registerObject(QStringLiteral("/org/a11y/bus"), m_service.get(),
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.a11y.Bus"));
    }

private:
    // Declared before m_daemon and so destroyed after it: the folder with the socket stays until
    // the process object is gone.
    QTemporaryDir m_folder;
    std::unique_ptr<AccessibilityBusService> m_service;
    QProcess m_daemon;
    QString m_address;
};

// Reads and drives the program's widgets by their accessible names.
class AccessibilityTree {
public:
    explicit AccessibilityTree(QDBusConnection bus)
        : m_bus(std::move(bus)) {}

    // Every node of every application on the bus, depth first.
    [[nodiscard]] QList<Node> nodes() {
        // Reads the live tree anew on each call; a Node is only a snapshot of an address and a
        // name, and may outlast its widget.
        QList<Node> all;
        const QStringList services = m_bus.interface()->registeredServiceNames().value();
        for (const QString& service : services) {
            // Names starting with a colon are the unique ones, one per connection. Well-known
            // names are aliases of these and would list the same application twice.
            if (service.startsWith(QLatin1Char(':')) && service != m_bus.baseService())
                collect(service, kRootPath, all, 0);
        }
        return all;
    }

    // The name must match exactly, and of several nodes with the same name the first in
    // depth-first order is returned.
    [[nodiscard]] std::optional<Node> find(const QString& name) {
        for (const Node& node : nodes())
            if (node.name == name)
                return node;
        return std::nullopt;
    }

    // Waits until a node with `name` shows.
    std::optional<Node> waitFor(const QString& name, int timeoutMs = 20000) {
        const QDeadlineTimer deadline(timeoutMs);
        // Each pass walks the whole tree with blocking calls, so the wait can run somewhat past
        // the timeout.
        while (!deadline.hasExpired()) {
            if (auto node = find(name))
                return node;
            // qWait() runs the test's event loop, which is what delivers the program's GetAddress
            // call to the slot in this process. A plain sleep would leave that question unanswered
            // and no tree would appear.
            QTest::qWait(100);
        }
        return std::nullopt;
    }

    bool setText(const Node& node, const QString& text) {
        return call(node, QStringLiteral("org.a11y.atspi.EditableText"),
                    QStringLiteral("SetTextContents"), {text});
    }
    // The first action of a button is its press.
    bool press(const Node& node) {
        return call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
    }

private:
    // True means that a reply came back instead of an error or a timeout. The D-Bus signature
    // follows from the argument types: a QString goes out as a string, an int as a 32-bit integer.
    bool call(const Node& node, const QString& interface, const QString& method,
              const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message).type() == QDBusMessage::ReplyMessage;
    }

    // Adds the node before its children. A node that does not answer for its name is left out
    // together with everything below it, which also drops connections that have no accessibility
    // tree.
    void collect(const QString& service, const QString& path, QList<Node>& all, int depth) {
        // Bounds the recursion should a child refer back to one of its ancestors. The root has
        // depth 0, so nodes down to depth 40 are read.
        constexpr int kMaxDepth = 40;
        if (depth > kMaxDepth)
            return;
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kAccessible << QStringLiteral("Name");
        // The 2 s limit keeps a silent connection from holding up the walk for the much longer
        // default timeout.
        const QDBusMessage name = m_bus.call(get, QDBus::Block, 2000);
        if (name.type() != QDBusMessage::ReplyMessage)
            return;
        // A property value travels wrapped in a variant, so it is unwrapped once before the string
        // is read.
        all.append(
            {service, path, name.arguments().value(0).value<QDBusVariant>().variant().toString()});

        const QDBusMessage children =
            m_bus.call(QDBusMessage::createMethodCall(service, path, kAccessible,
                                                      QStringLiteral("GetChildren")),
                       QDBus::Block, 2000);
        if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
            return;
        // The reply is an array of (service, path) structures, which Qt hands over undecoded. The
        // begin and end calls have to follow that nesting exactly.
        const auto list = children.arguments().first().value<QDBusArgument>();
        QList<std::pair<QString, QString>> references;
        list.beginArray();
        while (!list.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childService >> childPath;
            list.endStructure();
            references.append({childService, childPath.path()});
        }
        list.endArray();
        // An empty service name in a reference is taken to mean the same application as the
        // parent.
        for (const auto& [childService, childPath] : references)
            collect(childService.isEmpty() ? service : childService, childPath, all, depth + 1);
    }

    QDBusConnection m_bus;
};

} // namespace

class ConnectE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartFromInviteToSignedIn() {
        // Checked before anything is started, so a machine without the daemon skips the test
        // instead of failing it.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        // The display, the bus and the hub are declared before the program, so they are still
        // there while it is being stopped.
        X11Display display;
        QVERIFY2(display.isRunning(), "Xvfb did not start");
        PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");
        QVERIFY(bus.serveAccessibility());

        FakeHub hub;
        QVERIFY(hub.listen());
        // The canned answers steer the program: isFirstTime leads to the screen that sets a
        // password, the display name returns in the welcome line, and the login token is looked
        // for in later requests.
        hub.route("GET", "/api/health", FakeHub::Reply::json(200, R"({"hubInitialized":true})"));
        hub.route("POST", "/api/auth/lookup-invite",
                  FakeHub::Reply::json(
                      200, R"({"valid":true,"displayName":"Ana Ruiz","isFirstTime":true})"));
        hub.route("POST", "/api/auth/set-password", FakeHub::Reply::json(200, R"({"ok":true})"));
        hub.route("POST", "/api/auth/login", FakeHub::Reply::json(200, R"({"token":"tok-e2e"})"));

        QTemporaryDir scratch;
        QDir(scratch.path()).mkpath(QStringLiteral("runtime"));
        // The XDG specification wants the runtime directory accessible to its owner alone. The
        // execute bit is what allows entering a directory.
        QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display.name());
        // Overrides a platform inherited from the developer's session, so that the window opens on
        // the private X server.
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_RUNTIME_DIR", scratch.filePath(QStringLiteral("runtime")));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        // Makes Qt publish its accessibility tree without first being told that an assistive tool
        // is running.
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        // The search probes the fake hub and nothing else.
        environment.insert("TARNEL_HUB_CANDIDATES", hub.baseUrl());
        QProcess program;
        program.setProcessEnvironment(environment);
        // Errors go straight to the test's own output, while standard output is kept back for the
        // failure message of the first wait.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(PROGRAM_PATH));
        QVERIFY(program.waitForStarted(5000));
        // A failing QVERIFY returns from the function, so the guard is what stops the program on
        // each way out.
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(5000);
        });

        AccessibilityTree tree(bus.connection());
        // The splash hands over after 3.5 s; the search then finds the hub at once.
        QVERIFY2(tree.waitFor("Hub found at " + hub.baseUrl()),
                 qPrintable(program.readAllStandardOutput()));
        const auto invite = tree.find(QStringLiteral("Invite Code"));
        QVERIFY(invite);
        // The spaces and lower case are deliberate: the hub must receive VELTO-E2E1, as the
        // comparison of the request bodies checks below.
        QVERIFY(tree.setText(*invite, QStringLiteral(" velto-e2e1 ")));
        const auto connect = tree.find(QStringLiteral("Connect"));
        QVERIFY(connect);
        QVERIFY(tree.press(*connect));

        // This screen follows the hub's answer to the lookup, so it has to be waited for. The
        // other fields on it can then be found at once.
        const auto password = tree.waitFor(QStringLiteral("Password (min 4 chars)"));
        QVERIFY(password);
        QVERIFY(tree.find(QStringLiteral("Welcome, Ana Ruiz!")));
        const auto confirmation = tree.find(QStringLiteral("Confirm Password"));
        QVERIFY(confirmation);
        // The inner and trailing spaces belong to the password. Unlike the invite code, it must
        // reach the hub unchanged.
        QVERIFY(tree.setText(*password, QStringLiteral("pass 1 ")));
        QVERIFY(tree.setText(*confirmation, QStringLiteral("pass 1 ")));
        const auto getStarted = tree.find(QStringLiteral("Get Started"));
        QVERIFY(getStarted);
        QVERIFY(tree.press(*getStarted));

        // At least four, because the program may go on to send further requests once it is signed
        // in.
        QTRY_VERIFY_WITH_TIMEOUT(hub.requests().size() >= 4, 10000);
        // Signed in: the setup screen is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!tree.find(QStringLiteral("Get Started")), 10000);
        // The button would also vanish if the program had crashed, so this check gives the
        // previous one its meaning.
        QCOMPARE(program.state(), QProcess::Running);

        QStringList paths;
        for (const FakeHub::Request& request : hub.requests())
            paths.append(request.path);
        // Only the order of the first four requests is fixed; what follows the sign-in may vary.
        QCOMPARE(paths.mid(0, 4), QStringList({"/api/health", "/api/auth/lookup-invite",
                                               "/api/auth/set-password", "/api/auth/login"}));
        const QJsonObject credentials{{"inviteCode", "VELTO-E2E1"}, {"password", "pass 1 "}};
        QCOMPARE(json(hub.requests().at(1).body), QJsonObject({{"inviteCode", "VELTO-E2E1"}}));
        QCOMPARE(json(hub.requests().at(2).body), credentials);
        QCOMPARE(json(hub.requests().at(3).body), credentials);
        // Whatever comes after the login must carry the token from its reply.
        for (qsizetype i = 4; i < hub.requests().size(); ++i)
            QCOMPARE(hub.requests().at(i).header("Authorization"), QByteArray("Bearer tok-e2e"));
    }
};

// The test process needs an event loop but no display; only the program it starts draws windows.
QTEST_GUILESS_MAIN(ConnectE2eTest)
#include "connect_e2e_test.moc"
