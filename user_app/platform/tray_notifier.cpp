#include "platform/tray_notifier.h"

TrayNotifier::TrayNotifier(QSystemTrayIcon& tray, QObject* parent)
    : DesktopNotifier(parent)
    , m_tray(&tray) {
    connect(&tray, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::clicked);
}

void TrayNotifier::notify(const QString& title, const QString& message) {
    if (m_tray)
        m_tray->showMessage(title, message, m_tray->icon(), kShownMs);
}
