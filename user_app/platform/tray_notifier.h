#pragma once

#include "platform/desktop_notifier.h"

#include <QPointer>
#include <QSystemTrayIcon>

// Notifications as the tray icon's messages: Windows shows them as its own notifications.
class TrayNotifier final : public DesktopNotifier {
    Q_OBJECT

public:
    static constexpr int kShownMs = 10'000;

    explicit TrayNotifier(QSystemTrayIcon& tray, QObject* parent = nullptr);

    void notify(const QString& title, const QString& message) override;

private:
    QPointer<QSystemTrayIcon> m_tray;
};
