// The application-side functions, for the application library.

#include "engine.h"
#include "platform.h"
#include "ui_engine/ui_engine_app.h"

using ui_engine::Engine;

namespace {

// `path` of the running engine in UTF-8, kept in `buffer` so that the pointer stays valid until
// the next call; empty when no engine runs.
const char* runningPath(QByteArray& buffer, const QString& (Engine::*path)() const) {
    const Engine* engine = Engine::running();
    buffer = engine ? (engine->*path)().toUtf8() : QByteArray();
    return buffer.constData();
}

} // namespace

extern "C" {

bool UiEngineAppRun(QWidget* root) {
    Engine* engine = Engine::starting();
    return engine && engine->adoptRoot(root);
}

UiEngineMessengerRef UiEngineAppMessenger() {
    Engine* engine = Engine::running();
    return engine ? engine->applicationMessenger() : nullptr;
}

const char* UiEngineAppAssetsPath() {
    static QByteArray path;
    return runningPath(path, &Engine::assetsPath);
}

const char* UiEngineAppLibraryPath() {
    static QByteArray path;
    return runningPath(path, &Engine::libraryPath);
}

void* UiEngineAppLoadFunction(const char* library_path, const char* symbol) {
    if (!library_path || !*library_path || !symbol || !*symbol)
        return nullptr;
    return ui_engine::loadFunction(QString::fromUtf8(library_path), symbol);
}

void UiEngineAppSetCloseCallback(UiEngineAppCloseCallback callback, void* user_data) {
    if (Engine* engine = Engine::running())
        engine->setCloseCallback(callback, user_data);
}

void UiEngineAppShowWindow() {
    if (Engine* engine = Engine::running())
        engine->showWindow();
}

void UiEngineAppCloseWindow() {
    if (Engine* engine = Engine::running())
        engine->closeWindow();
}

} // extern "C"
