#pragma once

#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QSet>
#include <memory>

class NotificationsProxy;

// Notifications through the desktop's notification service (org.freedesktop.Notifications) on
// a message bus. A click on one (its "default" action) reports clicked().
class FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    explicit FreedesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~FreedesktopNotifier() override;

    // On the session bus; null when there is none.
    [[nodiscard]] static std::unique_ptr<FreedesktopNotifier> onSessionBus();

    void notify(const QString& title, const QString& message) override;

    // `text` for the body, which a service may read as markup: with &, < and > escaped. The
    // summary is plain text by the service's rules.
    [[nodiscard]] static QString escapedBody(const QString& text);

private:
    std::unique_ptr<NotificationsProxy> m_service;
    // The ids of the notifications shown, so that a click on another program's is not ours.
    QSet<uint> m_shown;
};
