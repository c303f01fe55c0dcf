// The application library's entry point, which the engine runs: the root with the splash screen,
// and the shell's library loading behind it.
#include "shell_library.h"
#include "ui_engine/ui_engine_app.h"
#include "user_app.h"

#include <QFileInfo>

// The command-line arguments are not read.
extern "C" UI_ENGINE_APP_EXPORT int ui_app_main(int, const char* const*) {
    const QString folder = QFileInfo(QString::fromUtf8(UiEngineAppLibraryPath())).path();
    auto* shell = new ShellLibrary(folder + QStringLiteral("/shell.so"));
    auto root = std::make_unique<UserApp>([shell] { return shell->createShell(); });
    shell->setParent(root.get());
    shell->loadWhenShown(root.get());
    if (!UiEngineAppRun(root.get()))
        return 1;
    root.release(); // the view owns it now
    return 0;
}
