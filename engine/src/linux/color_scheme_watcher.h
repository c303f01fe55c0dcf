#pragma once

#include "ui_engine/ui_engine_linux.h"

#include <QDBusAbstractInterface>
#include <QDBusVariant>
#include <QObject>

namespace ui_engine {

// The desktop settings portal's Settings interface, for its change signal: declared here, it is
// connected to the bus's signal when a slot connects to it.
class PortalSettings final : public QDBusAbstractInterface {
    Q_OBJECT

public:
    explicit PortalSettings(QObject* parent);

Q_SIGNALS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

// The desktop's dark or light preference: read once from the portal, asynchronously so that the
// start never waits for the portal, then followed through the portal's change signal.
class ColorSchemeWatcher final : public QObject {
    Q_OBJECT

public:
    // The one watcher, created with the Qt application's life on first use.
    static ColorSchemeWatcher& instance();

    [[nodiscard]] UiEngineLinuxColorScheme scheme() const { return scheme_; }

Q_SIGNALS:
    void changed();

private:
    explicit ColorSchemeWatcher(QObject* parent);
    void update(const QVariant& value);

    UiEngineLinuxColorScheme scheme_ = UI_ENGINE_LINUX_COLOR_SCHEME_UNKNOWN;
};

} // namespace ui_engine
