/*
 * Builds the tray menu and, where the system has a tray, the icon that shows it. Choices leave as
 * signals, except signing out, which runs a stored function. The menu is made in either case, so
 * its actions and the "keep running" state work without a tray; m_icon is then null and has to be
 * tested before use.
 */
#include "features/notifications/alert_tray.h"

#include "core/app_info.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

AlertTray::AlertTray(QObject* parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_toolTip(AppInfo::name) {
    connect(m_menu->addAction(tr("Open %1").arg(AppInfo::name)), &QAction::triggered, this,
            &AlertTray::openRequested);
    connect(m_menu->addAction(tr("Alerts")), &QAction::triggered, this,
            &AlertTray::alertsRequested);
    m_menu->addSeparator();
    m_keepRunningAction = m_menu->addAction(tr("Keep running in the tray"));
    m_keepRunningAction->setCheckable(true);
    m_menu->addSeparator();
    m_signOutAction = m_menu->addAction(tr("Sign out"));
    m_signOutAction->setVisible(false);
    connect(m_signOutAction, &QAction::triggered, this, [this] {
        if (m_onSignOut)
            m_onSignOut();
    });
    connect(m_menu->addAction(tr("Quit")), &QAction::triggered, this, &AlertTray::quitRequested);

    // The menu must be complete before this return; what follows concerns only the icon.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon = std::make_unique<QSystemTrayIcon>(programIcon());
    m_icon->setToolTip(m_toolTip);
    // The icon does not take ownership of the menu, which is why the destructor has to mind their
    // order.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as the click that opens the menu, are left alone. A double
                // click may also bring a Trigger first, so openRequested() can come twice.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit openRequested();
            });
    m_icon->show();
}

AlertTray::~AlertTray() {
    // The icon goes before the menu that it shows.
    m_icon.reset();
}

QIcon AlertTray::programIcon() {
    QSvgRenderer renderer(QStringLiteral(":/program/tarnel.svg"));
    QIcon icon;
    // The drawing is rendered once per size, so the tray can pick a sharp picture instead of
    // scaling one.
    for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined until filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting has to end before the pixmap is handed on.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void AlertTray::setUnreadCount(qint64 count) {
    // The text is kept even without an icon. A count of 3 gives the program's name followed by ":
    // 3 unread"; 0 or less gives the name alone.
    m_toolTip = count > 0 ? tr("%1: %2 unread").arg(AppInfo::name).arg(count) : AppInfo::name;
    if (m_icon)
        m_icon->setToolTip(m_toolTip);
}

void AlertTray::setOnSignOut(std::function<void()> signOut) {
    m_onSignOut = std::move(signOut);
    // An empty function hides the entry again.
    m_signOutAction->setVisible(bool(m_onSignOut));
}

bool AlertTray::keepsRunning() const {
    return m_keepRunningAction->isChecked();
}

QAction* AlertTray::action(const QString& text) const {
    // Compares the text as shown, so `text` must be in the language of the menu; the first match
    // wins.
    for (QAction* entry : m_menu->actions())
        if (entry->text() == text)
            return entry;
    return nullptr;
}
