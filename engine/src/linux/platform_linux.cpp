#include "engine_view.h"
#include "platform.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <future>

namespace ui_engine {

QString executablePath() {
    // Not QCoreApplication::applicationFilePath(): the engine needs it before the Qt application
    // exists.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString executableDirectory() {
    return QFileInfo(executablePath()).path();
}

void prepareFonts() {
    // Reading fontconfig's configuration and caches takes several milliseconds, and the first
    // frame waits for it. Qt's own use of fontconfig later finds it done (or, if it comes first,
    // does it itself: fontconfig's set-up is safe to run twice at once). Kept, not detached: a
    // process that ends at once waits for it when its static objects go.
    static const std::future<void> prepared =
        std::async(std::launch::async, [] { (void)FcInit(); });
}

void* loadFunction(const QString& path, const char* symbol) {
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    return dlsym(library, symbol);
}

void showTopLevel(EngineView* view) {
    QWidget* window = view->window();
    if (window == view)
        return; // in no window yet
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void closeTopLevel(EngineView* view) {
    QWidget* window = view->window();
    if (window != view)
        QTimer::singleShot(0, window, [window] { window->close(); });
}

} // namespace ui_engine
