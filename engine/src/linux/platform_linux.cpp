#include "platform.h"

#include <QFile>
#include <QFileInfo>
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

UiEngineAppEntryPoint loadEntryPoint(const QString& path, const char* symbol) {
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    return reinterpret_cast<UiEngineAppEntryPoint>(dlsym(library, symbol));
}

} // namespace ui_engine
