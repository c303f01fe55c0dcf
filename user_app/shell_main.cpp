// The shell's library, which the application library loads while the splash screen shows: the
// platform's plug-ins, the trusted certificates and the user shell.
#include "core/console.h"
#include "core/theme.h"
#include "platform/channel_url_opener.h"
#include "platform/engine_app_window.h"
#include "platform/file_dialogs.h"
#include "services/platform/device_info.h"
#include "services/platform/platform_plugins.h"
#include "services/trusted_authorities.h"
#include "shell_library.h"
#include "ui_engine/ui_engine_app.h"
#include "user_shell.h"

#include <stdexcept>
#include <type_traits>

namespace {

void registerPlatformPlugins() {
    registerPlugins({
        {QStringLiteral("app_window"),
         [] {
             AppWindow::setInstance(std::make_unique<EngineAppWindow>());
         }},
        {QStringLiteral("device_info"),
         [] {
             DeviceInfo::setInstance(DeviceInfo::fromSystem());
         }},
        {QStringLiteral("file_selector"),
         [] {
             FileDialogs::setInstance(std::make_unique<NativeFileDialogs>());
         }},
        {QStringLiteral("url_launcher"),
         [] {
             if (!UiEngineAppMessenger())
                 throw std::runtime_error("the engine offers no message channel");
             UrlOpener::setInstance(std::make_unique<ChannelUrlOpener>());
         }},
    });
}

} // namespace

extern "C" UI_ENGINE_APP_EXPORT QWidget* tarnel_shell_create(const ThemeData* theme) {
    static_assert(std::is_same_v<decltype(&tarnel_shell_create), ShellFactoryFunction>);
    static const bool prepared = [] {
        registerPlatformPlugins();
        // With trusted certificates that cannot be read, the client says so and trusts the
        // system's.
        if (const QString problem = trustAuthoritiesFromEnvironment(); !problem.isEmpty())
            consoleLine(problem);
        return true;
    }();
    (void)prepared;
    if (theme)
        AppTheme::adopt(*theme);
    return new UserShell;
}
