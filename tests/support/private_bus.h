#pragma once

// A private message bus (a dbus-daemon of its own) for the program's tests: the program's session
// bus, on which a test puts the services that a desktop would offer. Nothing else runs on it: it
// starts no service when a program asks for one.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class PrivateBus {
public:
    // Starts the daemon; isRunning() tells whether it did.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] bool isRunning() const { return connection().isConnected(); }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] QString address() const { return m_address; }
    // This process's connection to the bus.
    [[nodiscard]] QDBusConnection connection() const;
    // Tells programs on the bus to publish their accessibility tree on it, which makes it their
    // accessibility bus as well.
    bool serveAccessibility();

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<QObject> m_accessibilityService;
};
