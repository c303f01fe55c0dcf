#pragma once

// A private session bus with a stand-in for the desktop settings portal, which tells programs on
// that bus the desktop's colour preference (org.freedesktop.appearance color-scheme).

#include "support/private_bus.h"

#include <QDBusVariant>
#include <QObject>

class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Starts the bus; isRunning() tells whether it did. The portal is not on it yet.
    FakePortal() = default;
    ~FakePortal() override;

    [[nodiscard]] bool isRunning() const { return bus_.isRunning(); }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] QString address() const { return bus_.address(); }

    // Puts the portal on the bus, answering with `scheme` (0 none, 1 dark, 2 light).
    bool serve(uint scheme);
    // Changes the answer and announces the change, as the portal does when the user switches.
    void change(uint scheme);
    // How often the portal was asked for the colour preference.
    [[nodiscard]] int reads() const { return reads_; }

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key);

private:
    PrivateBus bus_;
    uint scheme_ = 0;
    int reads_ = 0;
};
