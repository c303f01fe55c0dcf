#pragma once

#include "services/api_service.h"

#include <QJsonArray>
#include <QWidget>
#include <functional>

class DashboardScreen;
class NavigationBar;
class NotificationsScreen;
class QStackedWidget;

// Where the signed-in user lives: Files, PDF Tools and Alerts in a stacked body that keeps all
// three alive with their state, over a fixed bottom navigation bar that only switches between
// them.
class DashboardWithNav : public QWidget {
    Q_OBJECT

public:
    enum Page { filesPage, pdfToolsPage, alertsPage };

    explicit DashboardWithNav(ApiService& api, QWidget* parent = nullptr);
    ~DashboardWithNav() override;

    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] DashboardScreen* filesScreen() const { return m_files; }
    [[nodiscard]] NotificationsScreen* alertsScreen() const { return m_alerts; }
    // The page of `index` in the body.
    [[nodiscard]] QWidget* page(int index) const;
    [[nodiscard]] NavigationBar* navigationBar() const { return m_bar; }
    // What the Files screen's Sign Out button does once confirmed.
    void setOnSignOut(std::function<void()> signOut);
    // The Files page, and on it the question "Sign out of {hub}?" as its button asks it.
    void askToSignOut();

    // Shows the page of `index`, as a tap on its item does.
    void showPage(int index);
    // The member's unread notifications as a count on the Alerts item and on the Files screen's
    // bell.
    void setUnreadCount(qint64 count);

signals:
    // The Alerts page, or a notifications page over the navigation, loaded its list.
    void notificationsLoaded(const QJsonArray& notifications, qint64 unreadTotal);

private:
    void setState(const std::function<void()>& change);
    void refresh();
    // The notifications as a page of their own over the navigation, for the Files screen's bell.
    void openNotifications();

    ApiService& m_api;
    int _currentIndex = filesPage;

    QStackedWidget* m_body;
    DashboardScreen* m_files;
    NotificationsScreen* m_alerts;
    NavigationBar* m_bar;
};
