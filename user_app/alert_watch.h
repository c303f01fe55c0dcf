#pragma once

#include "features/notifications/alert_checker.h"
#include "services/api_service.h"

#include <QObject>
#include <functional>
#include <memory>

class AlertTray;
class AppWindow;
class DashboardWithNav;
class DesktopNotifier;
class QSystemTrayIcon;

// While a member is signed in, what tells them of their notifications beyond the Alerts page:
// the regular check (AlertChecker), the unread count on the navigation's Alerts item and on the
// Files screen's bell, the tray icon (AlertTray), and a desktop notification when new ones
// arrive, unless the Alerts page is shown in the active window. A click on the notification, or
// "Alerts" in the tray's menu, shows the window with the Alerts page. It goes with the
// navigation, so at sign-out.
class AlertWatch : public QObject {
    Q_OBJECT

public:
    // What the watch runs on; the tests give their own.
    struct Setup {
        std::unique_ptr<CheckTimer> timer;
        qint64 intervalMs = AlertChecker::kIntervalMs;
        // Makes the notifier, given the tray's icon (null without a tray); may make none.
        std::function<std::unique_ptr<DesktopNotifier>(QSystemTrayIcon*)> notifier;
        AppWindow* window = nullptr;

        // The system's clock, the interval (TARNEL_ALERT_CHECK_SECONDS may shorten it), the
        // system's notifications and the program's window.
        [[nodiscard]] static Setup system();
    };

    // Starts the first check at once. The watch is a child of `navigation`.
    AlertWatch(DashboardWithNav& navigation, ApiService& api, Setup setup);
    ~AlertWatch() override;

    // What the tray's "Sign out" runs, once the window is shown; hidden while there is none.
    void setOnSignOut(std::function<void()> signOut);

    [[nodiscard]] AlertChecker& checker() const { return *m_checker; }
    [[nodiscard]] AlertTray& tray() const { return *m_tray; }
    // The Alerts page is shown in the active window: new ones raise no desktop notification.
    [[nodiscard]] bool alertsPageInView() const;
    // Shows the window with the Alerts page.
    void showAlerts();

private:
    void notifyOf(const QList<QJsonObject>& entries);
    void showWindow();

    DashboardWithNav& m_navigation;
    AppWindow& m_window;
    AlertChecker* m_checker;
    std::unique_ptr<AlertTray> m_tray;
    std::unique_ptr<DesktopNotifier> m_notifier;
    // The close handler hid the window.
    bool m_hidden = false;
};
