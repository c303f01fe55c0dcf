/*
 * Tracks the desktop's colour scheme over the session bus. Starting it subscribes to the portal's
 * change signal and sends one asynchronous read; both answers meet in the same update step, which
 * stores the scheme and signals only real changes. Until an answer arrives, or if none does, the
 * scheme stays unknown.
 */
#include "color_scheme_watcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace ui_engine {

namespace {

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// The portal's Read wraps the value in one variant more than its change signal does.
QVariant unwrapped(QVariant value) {
    // Peels however many layers there are: a read value still wrapped once takes one turn, a plain
    // number from the change signal none.
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

PortalSettings::PortalSettings(QObject* parent)
    : QDBusAbstractInterface(QStringLiteral("org.freedesktop.portal.Desktop"),
                             QStringLiteral("/org/freedesktop/portal/desktop"),
                             "org.freedesktop.portal.Settings", QDBusConnection::sessionBus(),
                             parent) {}

ColorSchemeWatcher& ColorSchemeWatcher::instance() {
    // The Qt application owns the watcher and deletes it; the QPointer then turns null, and a
    // later application gets a new, unstarted watcher.
    static QPointer<ColorSchemeWatcher> watcher;
    if (!watcher)
        watcher = new ColorSchemeWatcher(QCoreApplication::instance());
    return *watcher;
}

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent)
    : QObject(parent) {}

void ColorSchemeWatcher::start() {
    if (started_)
        return;
    // Set before the bus is checked, so a missing session bus is not tried again.
    started_ = true;
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    // QtDBus matches the signal's arguments by their meta-types, which must exist by then, or the
    // signal is silently never connected.
    qRegisterMetaType<QDBusVariant>();
    auto* settings = new PortalSettings(this);
    // Connected before the read is sent, so that a change in between is not missed.
    connect(settings, &PortalSettings::SettingChanged, this,
            [this](const QString& nameSpace, const QString& key, const QDBusVariant& value) {
                // The signal reports other settings too.
                if (nameSpace == appearance && key == colorScheme)
                    update(value.variant());
            });
    auto* pending = new QDBusPendingCallWatcher(
        settings->asyncCall(QStringLiteral("Read"), appearance, colorScheme), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                // A failed read leaves the scheme as it is.
                const QDBusPendingReply<QVariant> reply = *call;
                if (!reply.isError())
                    update(reply.value());
                call->deleteLater();
            });
}

void ColorSchemeWatcher::update(const QVariant& value) {
    // The portal's values: 1 "prefer dark", 2 "prefer light", 0 "no preference".
    UiEngineLinuxColorScheme scheme = UI_ENGINE_LINUX_COLOR_SCHEME_UNKNOWN;
    // A value that is not a number converts to 0 and so counts as unknown, as does 3 or higher.
    switch (unwrapped(value).toUInt()) {
    case 1:
        scheme = UI_ENGINE_LINUX_COLOR_SCHEME_DARK;
        break;
    case 2:
        scheme = UI_ENGINE_LINUX_COLOR_SCHEME_LIGHT;
        break;
    default:
        break;
    }
    // The first answer is compared with unknown, so "no preference" at the start emits nothing.
    if (scheme == scheme_)
        return;
    scheme_ = scheme;
    emit changed();
}

} // namespace ui_engine
