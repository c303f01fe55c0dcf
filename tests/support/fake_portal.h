#pragma once

// A private session bus with a stand-in for the desktop settings portal, which tells programs on
// that bus the desktop's colour preference (org.freedesktop.appearance color-scheme).

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Starts the bus; isRunning() tells whether it did. The portal is not on it yet.
    FakePortal();
    ~FakePortal() override;

    [[nodiscard]] bool isRunning() const { return connection_.isConnected(); }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] QString address() const { return address_; }

    // Puts the portal on the bus, answering with `scheme` (0 none, 1 dark, 2 light).
    bool serve(uint scheme);
    // Changes the answer and announces the change, as the portal does when the user switches.
    void change(uint scheme);

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key);

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QDBusConnection connection_;
    uint scheme_ = 0;
};
