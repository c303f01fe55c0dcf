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

// The desktop's dark or light preference: read once from the portal, asynchronously, then
// followed through the portal's change signal. Nothing is asked before start(), which a window
// calls once it has shown its first frame: reaching the bus and the portal would delay that frame
// by a millisecond or more.
class ColorSchemeWatcher final : public QObject {
    Q_OBJECT

public:
    // The one watcher, created with the Qt application's life on first use.
    static ColorSchemeWatcher& instance();

    [[nodiscard]] UiEngineLinuxColorScheme scheme() const { return scheme_; }
    // Asks the portal, once; later calls do nothing.
    void start();

Q_SIGNALS:
    void changed();

private:
    explicit ColorSchemeWatcher(QObject* parent);
    void update(const QVariant& value);

    UiEngineLinuxColorScheme scheme_ = UI_ENGINE_LINUX_COLOR_SCHEME_UNKNOWN;
    bool started_ = false;
};

} // namespace ui_engine
