#pragma once

// The program on a private X server, its accessibility tree published on a private bus: what the
// end-to-end tests read the screen through and act on it with.

#include "support/private_bus.h"
#include "support/x11_display.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Asks until `condition` holds or `timeoutMs` has passed; false when it never held. Each question
// of the tree walks it over the bus, which the program answers on its main thread: asked every
// 100 ms rather than as often as QTRY asks, so that the program gets on with what the test waits
// for.
bool pollTree(const std::function<bool()>& condition, int timeoutMs);

// One node of the program's accessibility tree.
struct Node {
    QString service;
    QString path;
    QString name;
};

// Reads and drives the program's widgets by their accessible names.
class AccessibilityTree {
public:
    explicit AccessibilityTree(QDBusConnection bus);

    // Every node of every application on the bus, depth first.
    [[nodiscard]] QList<Node> nodes();
    // The names of the nodes below `node`, depth first.
    [[nodiscard]] QStringList namesUnder(const Node& node);
    [[nodiscard]] std::optional<Node> find(const QString& name);
    // The first node named `name` below `under`.
    [[nodiscard]] std::optional<Node> find(const QString& name, const Node& under);
    // Waits until a node with `name` is in the tree.
    std::optional<Node> waitFor(const QString& name, int timeoutMs = 20000);
    // Waits until no node is named `name`; false when one stayed.
    bool waitGone(const QString& name, int timeoutMs = 20000);
    // Whether the node is on the screen (its widget and all above it are shown).
    [[nodiscard]] bool isShowing(const Node& node);
    // Whether it takes input (a disabled widget does not).
    [[nodiscard]] bool isEnabled(const Node& node);
    // Whether a check box is ticked.
    [[nodiscard]] bool isChecked(const Node& node);

    // The node's description: what it shows besides its name.
    [[nodiscard]] QString description(const Node& node);
    // Where the node is on the screen, in screen pixels.
    [[nodiscard]] std::optional<QRect> extents(const Node& node);

    bool setText(const Node& node, const QString& text);
    // Gives `text` to every node named `name`; false when none took it. A field of Qt's file
    // dialog shares its name with the label before it, which answers as if it took the text.
    bool setTextOfEvery(const QString& name, const QString& text);
    // The first action of a button is its press.
    bool press(const Node& node);

private:
    [[nodiscard]] bool hasState(const Node& node, int state);
    bool call(const Node& node, const QString& interface, const QString& method,
              const QVariantList& arguments);
    void collect(const QString& service, const QString& path, QList<Node>& all, int depth);

    QDBusConnection m_bus;
};

// The fixture of the end-to-end tests, their base class: before the first case it starts a private
// X server and a private session bus that is the accessibility bus too, for all the cases; a
// missing or failed one fails the test. After each case it reads what the case's program runs and
// development hubs printed: a case fails when any of it shows a bearer token or a value kept
// secret.
class EndToEndTest : public QObject {
    Q_OBJECT

public:
    // A value (an invite code, a password, a token) that no output may show, in any letter case;
    // signedInProgram() keeps its code and password itself.
    static void keepSecret(const QString& value);
    // Output that the check after the case reads, under the name of what printed it.
    static void recordOutput(const QString& source, const QByteArray& output);
    // The secrets that `output` shows, by what gives them away; empty when none.
    [[nodiscard]] static QStringList secretsIn(const QByteArray& output);

protected:
    [[nodiscard]] X11Display& display() const { return *m_display; }
    [[nodiscard]] const PrivateBus& bus() const { return *m_bus; }
    // The tree of the programs on the bus.
    [[nodiscard]] AccessibilityTree accessibilityTree() const {
        return AccessibilityTree(m_bus->connection());
    }

private Q_SLOTS:
    void initTestCase();
    void cleanup();

private:
    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<PrivateBus> m_bus;
};

// The program started on `display` with `bus` as its session bus and its hub search pointed at
// `hubUrl` only; a scratch runtime folder of its own. It starts in `workingDirectory`, where its
// file dialogs open, or in the test's own when that is empty, with `environment` in place of the
// test's own when that is not empty (a home of the test's, a keyring: TestKeyring), and with
// `settings` (development settings, name and value) in it besides.
class ProgramRun {
public:
    using Settings = QList<std::pair<QString, QString>>;

    ProgramRun(const X11Display& display, const PrivateBus& bus, const QString& hubUrl,
               const QString& workingDirectory = {}, const QProcessEnvironment& environment = {},
               const Settings& settings = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] QProcess& process() { return m_process; }
    // Everything the program printed so far, standard output and errors together. It is also
    // passed on to the test's own standard error as it comes.
    [[nodiscard]] QByteArray output();

private:
    QTemporaryDir m_scratch;
    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};
