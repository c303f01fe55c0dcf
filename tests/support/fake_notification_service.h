#pragma once

// A stand-in for the desktop's notification service (org.freedesktop.Notifications) on a test's
// private bus: it records every notification that it is asked to show, and clicks one on request.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class FakeNotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    explicit FakeNotificationService(QDBusConnection bus);
    ~FakeNotificationService() override;

    // Takes the service's name on the bus; false when it could not.
    bool serve();
    [[nodiscard]] const QList<Shown>& shown() const { return m_shown; }
    // The user clicks the notification `id` (its "default" action), or another action of it.
    void invoke(uint id, const QString& actionKey = QStringLiteral("default"));

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QDBusConnection m_bus;
    QList<Shown> m_shown;
    uint m_lastId = 0;
};
