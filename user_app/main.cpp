// The application library's entry point, which the engine runs.
#include "core/console.h"
#include "platform/channel_url_opener.h"
#include "platform/engine_app_window.h"
#include "platform/file_dialogs.h"
#include "services/platform/device_info.h"
#include "services/platform/platform_plugins.h"
#include "services/trusted_authorities.h"
#include "ui_engine/ui_engine_app.h"
#include "user_app.h"

#include <stdexcept>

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

// The command-line arguments are not read.
extern "C" UI_ENGINE_APP_EXPORT int ui_app_main(int, const char* const*) {
    registerPlatformPlugins();
    // With trusted certificates that cannot be read, the client says so and trusts the system's.
    if (const QString problem = trustAuthoritiesFromEnvironment(); !problem.isEmpty())
        consoleLine(problem);
    auto root = std::make_unique<UserApp>();
    if (!UiEngineAppRun(root.get()))
        return 1;
    root.release(); // the view owns it now
    return 0;
}
