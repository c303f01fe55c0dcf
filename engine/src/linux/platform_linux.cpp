/*
 * Serves the engine's platform needs on Linux: /proc locates the executable, dlopen loads the
 * application library, and Qt calls show or close the window around the view.
 */
#include "engine_view.h"
#include "platform.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <dlfcn.h>

namespace ui_engine {

QString executablePath() {
    // Not QCoreApplication::applicationFilePath(): the engine needs it before the Qt application
    // exists.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString executableDirectory() {
    return QFileInfo(executablePath()).path();
}

void* loadFunction(const QString& path, const char* symbol) {
    // RTLD_NOW makes an undefined function fail here, not at its first call; RTLD_LOCAL keeps the
    // library's symbols from later loaded ones.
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
    // As the timer's context, the window cancels the call if it is deleted first.
    if (window != view)
        QTimer::singleShot(0, window, [window] { window->close(); });
}

} // namespace ui_engine
