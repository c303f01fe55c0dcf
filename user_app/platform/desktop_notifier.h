#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

// Notifications on the desktop, outside the window, through the system's notification service.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows one notification; `title` and `message` are plain text.
    virtual void notify(const QString& title, const QString& message) = 0;

    // The system's: on Linux its notification service on the session bus, elsewhere (or
    // without a session bus) the messages of `tray`; null when there is neither.
    [[nodiscard]] static std::unique_ptr<DesktopNotifier> forSystem(QSystemTrayIcon* tray);

signals:
    // The user clicked one of this notifier's notifications.
    void clicked();
};
