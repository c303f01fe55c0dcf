#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The program's icon in the system tray while a member is signed in, where the system has a
// tray: the unread count in its tooltip, and a menu that opens the window or the Alerts page,
// signs out and quits, with the member's choice to keep running in the tray when the window
// closes (off until chosen). The menu exists without a tray as well.
class AlertTray : public QObject {
    Q_OBJECT

public:
    explicit AlertTray(QObject* parent = nullptr);
    ~AlertTray() override;

    // The program's icon (the client's hexagon), drawn at the sizes a tray asks for.
    [[nodiscard]] static QIcon programIcon();

    void setUnreadCount(qint64 count);
    // "Tarnel: 3 unread", or "Tarnel" with none.
    [[nodiscard]] QString toolTip() const { return m_toolTip; }
    // What "Sign out" runs; the entry is hidden while there is none.
    void setOnSignOut(std::function<void()> signOut);
    [[nodiscard]] bool keepsRunning() const;

    // Null where the system has no tray.
    [[nodiscard]] QSystemTrayIcon* icon() const { return m_icon.get(); }
    [[nodiscard]] QMenu* menu() const { return m_menu.get(); }
    // The menu's entry with `text`, for tests and screen readers.
    [[nodiscard]] QAction* action(const QString& text) const;

signals:
    void openRequested();
    void alertsRequested();
    void quitRequested();

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QAction* m_signOutAction = nullptr;
    QAction* m_keepRunningAction = nullptr;
    std::function<void()> m_onSignOut;
    QString m_toolTip;
};
