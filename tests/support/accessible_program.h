#pragma once

// The program on a private X server, its accessibility tree published on a private bus: what the
// end-to-end tests read the screen through and act on it with.

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class AccessibilityBusService;
class X11Display;

// One node of the program's accessibility tree.
struct Node {
    QString service;
    QString path;
    QString name;
};

// A private message bus, the program's session bus, that also serves as its accessibility bus.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] QString address() const { return m_address; }
    [[nodiscard]] QDBusConnection connection() const;
    // Tells programs on the bus to publish their accessibility tree on it.
    bool serveAccessibility();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AccessibilityBusService> m_service;
    QProcess m_daemon;
    QString m_address;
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
    // Waits until a node with `name` is in the tree.
    std::optional<Node> waitFor(const QString& name, int timeoutMs = 20000);
    // Whether the node is on the screen (its widget and all above it are shown).
    [[nodiscard]] bool isShowing(const Node& node);

    bool setText(const Node& node, const QString& text);
    // The first action of a button is its press.
    bool press(const Node& node);

private:
    bool call(const Node& node, const QString& interface, const QString& method,
              const QVariantList& arguments);
    void collect(const QString& service, const QString& path, QList<Node>& all, int depth);

    QDBusConnection m_bus;
};

// From the connect screen to signed in, for a member who has a password: waits for the search to
// find `hubUrl`, enters the invite code, then the password on the sign-in screen. Empty when the
// sign-in screen is gone, else what went wrong.
[[nodiscard]] QString signIn(AccessibilityTree& tree, const QString& hubUrl, const QString& invite,
                             const QString& password);

// The program started on `display` with `bus` as its session bus and its hub search pointed at
// `hubUrl` only; a scratch runtime folder of its own.
class ProgramRun {
public:
    ProgramRun(const X11Display& display, const PrivateBus& bus, const QString& hubUrl);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] QProcess& process() { return m_process; }

private:
    QTemporaryDir m_scratch;
    QProcess m_process;
    bool m_started = false;
};
