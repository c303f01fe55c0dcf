#include "native_view.h"
#include "platform.h"

#include <QDir>
#include <QFileInfo>
#include <string>
#include <windows.h>

namespace ui_engine {

QString executablePath() {
    // Not QCoreApplication::applicationFilePath(): the engine needs it before the Qt application
    // exists.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return QFileInfo(QString::fromStdWString(path)).canonicalFilePath();
}

QString executableDirectory() {
    return QFileInfo(executablePath()).path();
}

void* loadFunction(const QString& path, const char* symbol) {
    const std::wstring native =
        QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    // What the library needs is looked for in its own folder, then in the program's folder (where
    // the engine and Qt are) and the system's. Not LOAD_WITH_ALTERED_SEARCH_PATH: that search
    // puts the library's folder in place of the program's, which would then not be searched.
    // A file that is not a library fails the start quietly, without a message box.
    DWORD errorMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &errorMode);
    HMODULE library =
        LoadLibraryExW(native.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    SetThreadErrorMode(errorMode, nullptr);
    if (!library)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(library, symbol));
}

namespace {

// The host's window that holds the view's native window; null before the host re-parented it.
HWND topLevelOf(EngineView* view) {
    HWND child = NativeView::windowOf(view);
    HWND top = child ? GetAncestor(child, GA_ROOT) : nullptr;
    return top != child ? top : nullptr;
}

} // namespace

void showTopLevel(EngineView* view) {
    HWND top = topLevelOf(view);
    if (!top)
        return;
    ShowWindow(top, IsIconic(top) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(top);
}

void closeTopLevel(EngineView* view) {
    if (HWND top = topLevelOf(view))
        PostMessageW(top, WM_CLOSE, 0, 0);
}

} // namespace ui_engine
