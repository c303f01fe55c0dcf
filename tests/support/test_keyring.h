#pragma once

// The credential store of the tests: gnome-keyring-daemon's Secret Service on a private bus, with a
// throwaway home whose login keyring is made and unlocked with a password of the test's own. What
// the client keeps through QtKeychain lands there, never in the machine's own keyring or home.

#include "support/private_bus.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestKeyring {
public:
    // Starts the daemon on `bus`, which must outlive it; isRunning() tells whether it came up and
    // serves the Secret Service there.
    explicit TestKeyring(const PrivateBus& bus);
    ~TestKeyring();
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;

    [[nodiscard]] bool isRunning() const { return m_running; }
    // What the daemon printed, for a failure message.
    [[nodiscard]] QByteArray output();
    // The throwaway home: HOME and the XDG folders are in it, and so are the keyring's files.
    [[nodiscard]] QString home() const { return m_home.path(); }
    // What a program that uses this keyring runs with: its session bus, HOME and the XDG folders,
    // and no desktop named (which would make QtKeychain look for that desktop's own wallet).
    [[nodiscard]] QProcessEnvironment environment() const;
    // The same for this process, before its first use of the store.
    void useInThisProcess() const;

    // Whether the keyring holds an entry that QtKeychain made under `service`.
    [[nodiscard]] bool holdsEntry(const QString& service) const;
    // The files under home() whose bytes contain `secret`.
    [[nodiscard]] QStringList filesHolding(const QByteArray& secret) const;

private:
    const PrivateBus& m_bus;
    QTemporaryDir m_home;
    QProcess m_daemon;
    bool m_running = false;
};
