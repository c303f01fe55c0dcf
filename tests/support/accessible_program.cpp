/*
 * Runs the program on a private X server and bus, finds and operates its widgets through AT-SPI
 * calls over D-Bus, and checks its output for secrets. EndToEndTest::initTestCase() brings up the
 * display and bus, ProgramRun starts the process with an environment that points at both, and
 * AccessibilityTree queries the live program anew on each call. When a ProgramRun is destroyed it
 * hands its output to a shared static record, which cleanup() scans and empties after each case. A
 * run therefore has to end within its case for its output to be checked there.
 */
#include "support/accessible_program.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>

#ifdef TARNEL_WITH_HUB_PROCESS
#include "support/hub_process.h"
#endif

namespace {

// The path where an application publishes the top of its tree; every walk of a service starts
// here.
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// Serves both as the interface of GetState and GetChildren and as the interface whose Name and
// Description properties are read.
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// AtspiStateType
constexpr int kStateChecked = 4;
// These are bit positions, not masks: hasState() turns 8 into 1 << 8 = 256.
constexpr int kStateEnabled = 8;
constexpr int kStateShowing = 25;

// What the check after each case reads.
struct OutputWatch {
    // Stays for the whole test run, as a value kept in one case may be printed in a later one.
    // Only the outputs are emptied between cases.
    QStringList secrets;
    QList<std::pair<QString, QByteArray>> outputs;
};
// The static members of EndToEndTest share this record, since program runs and hub sinks report
// without a fixture object at hand. It is built on first use.
OutputWatch& watch() {
    static OutputWatch instance;
    return instance;
}

// What the development hub prints before it listens: its data folder and the demo office's
// invite codes and passwords, which are that office's public sign-in table. Its request log
// follows.
QByteArray requestLogOf(const QByteArray& hubOutput) {
    // Without the marker the hub never got to listening, and its whole output is returned.
    const qsizetype listening = hubOutput.indexOf("Listening on ");
    return listening < 0 ? hubOutput : hubOutput.mid(listening);
}

} // namespace

// The condition is asked before the clock is looked at, so even a timeout of 0 asks once. After
// the last wait it is asked again, so the call can outlast the timeout by up to 100 ms plus the
// time of one question.
bool pollTree(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Keeps the test's own event loop running meanwhile, which lets a ProgramRun take in the
        // program's output.
        QTest::qWait(100);
    }
    return true;
}

AccessibilityTree::AccessibilityTree(QDBusConnection bus)
    : m_bus(std::move(bus)) {}

QList<Node> AccessibilityTree::nodes() {
    QList<Node> all;
    const QStringList services = m_bus.interface()->registeredServiceNames().value();
    for (const QString& service : services) {
        // Every connection has one unique name such as ":1.3", and may own readable names besides.
        // Taking only the unique ones lists each application once. The test's own connection is
        // left out, and one that publishes no tree adds nothing, because collect() gets no name
        // from its root.
        if (service.startsWith(QLatin1Char(':')) && service != m_bus.baseService())
            collect(service, kRootPath, all, 0);
    }
    return all;
}

QStringList AccessibilityTree::namesUnder(const Node& node) {
    QList<Node> all;
    collect(node.service, node.path, all, 0);
    QStringList names;
    // Index 0 is the node itself, which collect() appends before its children. If the node has
    // gone, the list is empty and so is the result.
    for (qsizetype i = 1; i < all.size(); ++i)
        names.append(all.at(i).name);
    return names;
}

// Walks the whole tree of every application before comparing names, and takes the first match in
// that order.
std::optional<Node> AccessibilityTree::find(const QString& name) {
    for (const Node& node : nodes())
        if (node.name == name)
            return node;
    return std::nullopt;
}

std::optional<Node> AccessibilityTree::find(const QString& name, const Node& under) {
    QList<Node> all;
    collect(under.service, under.path, all, 0);
    for (qsizetype i = 1; i < all.size(); ++i)
        if (all.at(i).name == name)
            return all.at(i);
    return std::nullopt;
}

// An empty string stands both for a node without a description and for one that did not answer
// within two seconds.
QString AccessibilityTree::description(const Node& node) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kAccessible << QStringLiteral("Description");
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its answer in a D-Bus variant, so the string is unwrapped in two steps.
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

std::optional<QRect> AccessibilityTree::extents(const Node& node) {
    constexpr uint kScreenCoordinates = 0; // ATSPI_COORD_TYPE_SCREEN
    QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path,
                                                      QStringLiteral("org.a11y.atspi.Component"),
                                                      QStringLiteral("GetExtents"));
    get << kScreenCoordinates;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    // Has to be const: on a const QDBusArgument beginStructure() opens a structure for reading, on
    // a non-const one it starts writing.
    const auto box = reply.arguments().first().value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

std::optional<Node> AccessibilityTree::waitFor(const QString& name, int timeoutMs) {
    std::optional<Node> node;
    // The result of the poll can be ignored, since each try overwrites `node` and a timeout leaves
    // it empty.
    pollTree([&] { return (node = find(name)).has_value(); }, timeoutMs);
    return node;
}

bool AccessibilityTree::waitGone(const QString& name, int timeoutMs) {
    return pollTree([&] { return !find(name); }, timeoutMs);
}

bool AccessibilityTree::isShowing(const Node& node) {
    return hasState(node, kStateShowing);
}

bool AccessibilityTree::isEnabled(const Node& node) {
    return hasState(node, kStateEnabled);
}

bool AccessibilityTree::isChecked(const Node& node) {
    return hasState(node, kStateChecked);
}

// A call that fails or times out counts as the state not being set, so a node that has vanished is
// neither showing, enabled nor checked.
bool AccessibilityTree::hasState(const Node& node, int state) {
    const QDBusMessage reply =
        m_bus.call(QDBusMessage::createMethodCall(node.service, node.path, kAccessible,
                                                  QStringLiteral("GetState")),
                   QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QList<uint> words;
    reply.arguments().first().value<QDBusArgument>() >> words;
    // The states arrive as 32-bit words, lowest states first. The first word holds states 0 to 31,
    // enough for those used here; showing, for example, is bit 25. A state of 32 or more would
    // need the second word.
    return !words.isEmpty() && (words.first() & (1u << state)) != 0;
}

bool AccessibilityTree::setText(const Node& node, const QString& text) {
    return call(node, QStringLiteral("org.a11y.atspi.EditableText"),
                QStringLiteral("SetTextContents"), {text});
}

bool AccessibilityTree::setTextOfEvery(const QString& name, const QString& text) {
    bool taken = false;
    for (const Node& node : nodes())
        if (node.name == name)
            taken = setText(node, text) || taken;
    return taken;
}

bool AccessibilityTree::press(const Node& node) {
    return call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
}

// True means that the call was answered without a D-Bus error; the value inside the answer is not
// read. Unlike the reading calls it sets no two-second limit, so Qt's longer default applies.
bool AccessibilityTree::call(const Node& node, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    // The types of the variants form the message's signature, so the 0 that press() passes travels
    // as a 32-bit integer.
    message.setArguments(arguments);
    return m_bus.call(message).type() == QDBusMessage::ReplyMessage;
}

// Appends the node and then, child by child, everything below it, which gives the depth-first
// order the callers rely on. Each node costs two blocking calls, one for its name and one for its
// children.
void AccessibilityTree::collect(const QString& service, const QString& path, QList<Node>& all,
                                int depth) {
    constexpr int kMaxDepth = 40;
    // Bounds the recursion should the references ever lead in a circle. The starting node has
    // depth 0, so nodes down to depth 40 are listed.
    if (depth > kMaxDepth)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kAccessible << QStringLiteral("Name");
    const QDBusMessage name = m_bus.call(get, QDBus::Block, 2000);
    // No answer means that the connection has no tree or that the node went away during the walk;
    // it is left out with all that is below it.
    if (name.type() != QDBusMessage::ReplyMessage)
        return;
    all.append(
        {service, path, name.arguments().value(0).value<QDBusVariant>().variant().toString()});

    const QDBusMessage children = m_bus.call(
        QDBusMessage::createMethodCall(service, path, kAccessible, QStringLiteral("GetChildren")),
        QDBus::Block, 2000);
    // The node itself is already in the list and stays there, even when its children cannot be
    // read.
    if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
        return;
    const auto list = children.arguments().first().value<QDBusArgument>();
    // All references are copied out of the reply before the first child is visited. Const matters
    // for the list as well: it selects the reading side of QDBusArgument.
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
    for (const auto& [childService, childPath] : references)
        collect(childService.isEmpty() ? service : childService, childPath, all, depth + 1);
}

void EndToEndTest::keepSecret(const QString& value) {
    // A blank value is refused because secretsIn() trims before it searches, and an empty string
    // is contained in every text.
    if (!value.trimmed().isEmpty() && !watch().secrets.contains(value))
        watch().secrets.append(value);
}

void EndToEndTest::recordOutput(const QString& source, const QByteArray& output) {
    watch().outputs.append({source, output});
}

QStringList EndToEndTest::secretsIn(const QByteArray& output) {
    const QString text = QString::fromUtf8(output);
    QStringList found;
    // The search ignores letter case and surrounding white space, so a value kept with a trailing
    // newline is still found in the middle of a line.
    for (const QString& secret : watch().secrets)
        if (text.contains(secret.trimmed(), Qt::CaseInsensitive))
            found.append(QStringLiteral("the kept value \"%1\"").arg(secret));
    if (text.contains(QLatin1String("Bearer "), Qt::CaseInsensitive))
        found.append(QStringLiteral("an Authorization header"));
    // The development hub's tokens: 32 random bytes in base64url, 43 characters, also when
    // they run on from other letters.
    static const QRegularExpression hubToken(QStringLiteral("[A-Za-z0-9_-]{43,}"));
    // Only the first such run is reported, which is enough to fail the case. The match is greedy:
    // a run of 50 characters is reported in full, one of 42 not at all.
    if (const QRegularExpressionMatch match = hubToken.match(text); match.hasMatch())
        found.append(QStringLiteral("something shaped like a token: %1").arg(match.captured()));
    return found;
}

void EndToEndTest::cleanup() {
    // The record is emptied before anything is checked, because QVERIFY2 returns at the first
    // failure. Outputs left behind would be charged to the next case.
    const auto outputs = std::exchange(watch().outputs, {});
    for (const auto& [source, output] : outputs) {
        const QStringList found = secretsIn(output);
        QVERIFY2(found.isEmpty(), qPrintable(source + QStringLiteral(" printed ") +
                                             found.join(QStringLiteral(", "))));
    }
}

void EndToEndTest::initTestCase() {
#ifdef TARNEL_WITH_HUB_PROCESS
    // Set before any case runs, so that hubs started by the cases report here. Only the part after
    // the hub's start-up text is recorded for the check.
    HubProcess::setOutputSink([](const QByteArray& output) {
        recordOutput(QStringLiteral("the development hub"), requestLogOf(output));
    });
#endif
    // Not skipped when missing: scripts/deps.sh installs them.
    for (const char* program : {"Xvfb", "dbus-daemon"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: scripts/deps.sh installs it")
                                .arg(QLatin1String(program))));
    }
    // Each step returns from here when it fails, and Qt Test then runs none of the cases. They
    // depend on that, as display() and bus() dereference these pointers unchecked.
    m_display = std::make_unique<X11Display>();
    QVERIFY2(m_display->isRunning(), "Xvfb did not start");
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    QVERIFY2(m_bus->serveAccessibility(), "the accessibility bus could not be served");
}

ProgramRun::ProgramRun(const X11Display& display, const PrivateBus& bus, const QString& hubUrl,
                       const QString& workingDirectory, const QProcessEnvironment& base,
                       const Settings& settings) {
    const QString runtime = m_scratch.filePath(QStringLiteral("runtime"));
    QDir(m_scratch.path()).mkpath(QStringLiteral("runtime"));
    // The XDG rules want the runtime folder to be accessible to its owner alone, so the rights are
    // set to 0700 explicitly.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment =
        base.isEmpty() ? QProcessEnvironment::systemEnvironment() : base;
    environment.insert("DISPLAY", display.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // Makes Qt publish the accessibility tree even though no screen reader has announced itself on
    // the bus.
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // What the program keeps on this computer (copies of the files it opened) stays in the run's
    // scratch folder, unless the test gave it a home of its own.
    for (const char* folder : {"XDG_CACHE_HOME", "XDG_DATA_HOME"})
        if (!environment.contains(QString::fromLatin1(folder)))
            environment.insert(QString::fromLatin1(folder),
                               m_scratch.filePath(QString::fromLatin1(folder).toLower()));
    // The search probes this hub and nothing else.
    environment.insert("TARNEL_HUB_CANDIDATES", hubUrl);
    // Applied last, so a setting overrides any variable set above, the hub candidates included.
    for (const auto& [name, value] : settings)
        environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
    // Merging comes before the start so that errors arrive through standard output too; output()
    // reads only that channel.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(workingDirectory);
    // Takes in the output as it arrives, whether or not the test ever asks for it.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { static_cast<void>(output()); });
    m_process.start(QStringLiteral(PROGRAM_PATH));
    // Waits at most five seconds for the process to exist, not for its window. The outcome is kept
    // for started(), and tests wait for widgets through the tree.
    m_started = m_process.waitForStarted(5000);
}

// The order matters: the process is killed and waited for first, so that output() can still fetch
// its last words before they are recorded. The scratch folder is declared before the process and
// so is removed after it.
ProgramRun::~ProgramRun() {
    m_process.kill();
    m_process.waitForFinished(5000);
    EndToEndTest::recordOutput(QStringLiteral("the program"), output());
}

// Reading drains the process's buffer, so what was read is added to m_output. The signal handler
// and outside callers can therefore both call this without losing or repeating anything.
QByteArray ProgramRun::output() {
    const QByteArray more = m_process.readAllStandardOutput();
    if (!more.isEmpty()) {
        std::fwrite(more.constData(), 1, std::size_t(more.size()), stderr);
        m_output += more;
    }
    return m_output;
}
