/*
 * Chooses the notifier by trying the session bus first, where that support is compiled in, and the
 * tray icon second.
 */
#include "platform/desktop_notifier.h"

#include "platform/tray_notifier.h"

#ifdef TARNEL_FREEDESKTOP_NOTIFICATIONS
#include "platform/freedesktop_notifier.h"
#endif

std::unique_ptr<DesktopNotifier> DesktopNotifier::forSystem(QSystemTrayIcon* tray) {
#ifdef TARNEL_FREEDESKTOP_NOTIFICATIONS
    if (std::unique_ptr<DesktopNotifier> service = FreedesktopNotifier::onSessionBus())
        return service;
#endif
    // Also reached when the session bus gave no notifier.
    if (tray)
        return std::make_unique<TrayNotifier>(*tray);
    return nullptr;
}
