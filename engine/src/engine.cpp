#include "engine.h"

#include "engine_view.h"
#include "platform.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QPicture>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace ui_engine {

namespace {

Engine* runningEngine = nullptr;
Engine* startingEngine = nullptr;

bool isSet(const char* text) {
    return text && *text;
}

QString resolved(const char* path) {
    if (!isSet(path))
        return {};
    const QString given = QString::fromUtf8(path);
    // Relative to the executable, not the working directory: the program may be started from
    // anywhere.
    return QDir::cleanPath(QDir(executableDirectory()).absoluteFilePath(given));
}

} // namespace

std::unique_ptr<Engine> Engine::create(const UiEngineProperties& properties) {
    if (properties.struct_size < sizeof(UiEngineProperties) || !isSet(properties.assets_path) ||
        !isSet(properties.app_library_path) || properties.entry_point_argc < 0 ||
        (properties.entry_point_argc > 0 && !properties.entry_point_argv))
        return nullptr;
    for (int i = 0; i < properties.entry_point_argc; ++i) {
        if (!properties.entry_point_argv[i])
            return nullptr;
    }
    return std::unique_ptr<Engine>(new Engine(properties));
}

Engine::Engine(const UiEngineProperties& properties)
    : assetsPath_(resolved(properties.assets_path))
    , icuDataPath_(resolved(properties.icu_data_path))
    , libraryPath_(resolved(properties.app_library_path))
    , entryPoint_(isSet(properties.entry_point) ? properties.entry_point
                                                : UI_ENGINE_DEFAULT_ENTRY_POINT)
    , arguments_(properties.entry_point_argv,
                 properties.entry_point_argv + properties.entry_point_argc)
    , entryPointLoad_(std::async(std::launch::async,
                                 [path = libraryPath_, symbol = entryPoint_] {
                                     return reinterpret_cast<UiEngineAppEntryPoint>(
                                         loadFunction(path, symbol.c_str()));
                                 }))
    , hub_(std::make_shared<MessageHub>())
    , frameContext_(std::make_unique<QObject>()) {}

Engine::~Engine() {
    shutdown();
}

Engine* Engine::running() {
    return runningEngine;
}

Engine* Engine::starting() {
    return startingEngine;
}

EngineView* Engine::view() const {
    return view_;
}

bool Engine::start(int width, int height) {
    if (shutDown_ || view_ || width < 0 || height < 0)
        return false;
    ensureApplication();
    const UiEngineAppEntryPoint entryPoint = entryPointLoad_.get();
    if (!entryPoint)
        return false;

    std::vector<const char*> argv;
    for (const std::string& argument : arguments_) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);

    Engine* const previous = std::exchange(runningEngine, this);
    startingEngine = this;
    const int result = entryPoint(int(arguments_.size()), argv.data());
    startingEngine = nullptr;
    QWidget* root = pendingRoot_.data();
    pendingRoot_.clear();
    if (result != 0 || !root) {
        delete root;
        runningEngine = previous;
        return false;
    }

    view_ = new EngineView(root);
    // Physical pixels to Qt's device-independent ones; the host's window resizes the view to its
    // client area once it holds it.
    const qreal ratio = QGuiApplication::primaryScreen()
                            ? QGuiApplication::primaryScreen()->devicePixelRatio()
                            : 1.0;
    view_->resize(qRound(width / ratio), qRound(height / ratio));
    scheduleFrame();
    return true;
}

bool Engine::adoptRoot(QWidget* root) {
    if (startingEngine != this || !root || pendingRoot_)
        return false;
    pendingRoot_ = root;
    return true;
}

UiEnginePluginRegistrarOpaque* Engine::registrar(const std::string& pluginName) {
    if (shutDown_ || pluginName.empty())
        return nullptr;
    const auto found = std::find_if(registrars_.begin(), registrars_.end(),
                                    [&](const auto& entry) { return entry.first == pluginName; });
    if (found != registrars_.end())
        return found->second.get();
    auto created = std::make_unique<UiEnginePluginRegistrarOpaque>();
    created->engine = this;
    return registrars_.emplace_back(pluginName, std::move(created)).second.get();
}

void Engine::setNextFrameCallback(UiEngineVoidCallback callback, void* userData) {
    nextFrame_ = callback;
    nextFrameUserData_ = callback ? userData : nullptr;
}

void Engine::setCloseCallback(UiEngineAppCloseCallback callback, void* userData) {
    close_ = callback;
    closeUserData_ = callback ? userData : nullptr;
}

bool Engine::keepsRunningOnClose() const {
    return !shutDown_ && view_ && close_ && close_(closeUserData_);
}

void Engine::showWindow() {
    if (!shutDown_ && view_)
        showTopLevel(view_);
}

void Engine::closeWindow() {
    setCloseCallback(nullptr, nullptr);
    if (!shutDown_ && view_)
        closeTopLevel(view_);
}

void Engine::scheduleFrame() {
    if (shutDown_ || framePending_)
        return;
    framePending_ = true;
    QTimer::singleShot(0, frameContext_.get(), [this] { drawFrame(); });
}

void Engine::drawFrame() {
    framePending_ = false;
    if (!view_)
        return;
    const QWindow* window = view_->window()->windowHandle();
    if (window && window->isExposed()) {
        view_->repaint();
    } else {
        // A window that is not mapped does not paint: paint off screen, so that everything the
        // view needs is ready and the window maps with its content. Recorded, not drawn into an
        // image the size of the view: those pixels would be thrown away, and filling them took
        // the first frame milliseconds.
        QPicture picture;
        view_->render(&picture);
    }
    const UiEngineVoidCallback callback = std::exchange(nextFrame_, nullptr);
    void* const userData = std::exchange(nextFrameUserData_, nullptr);
    if (callback)
        callback(userData);
}

void Engine::reloadSystemFonts() {
    if (!view_)
        return;
    // Qt has no public way to rescan the installed fonts; what it offers is to have every widget
    // resolve its font again, lay its text out anew and repaint.
    QEvent fontChange(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(view_, &fontChange);
    for (QWidget* widget : view_->findChildren<QWidget*>()) {
        QCoreApplication::sendEvent(widget, &fontChange);
        widget->updateGeometry();
    }
    scheduleFrame();
}

void Engine::shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    frameContext_.reset();
    nextFrame_ = nullptr;
    close_ = nullptr;
    for (auto entry = registrars_.rbegin(); entry != registrars_.rend(); ++entry) {
        UiEnginePluginRegistrarOpaque& registrar = *entry->second;
        if (registrar.onDestruction)
            registrar.onDestruction(&registrar, registrar.destructionUserData);
    }
    hub_->shutdown();
    if (runningEngine == this)
        runningEngine = nullptr;
    if (view_) {
        view_->hide();
        // Later, not now: the shutdown may come from inside one of the application's own event
        // handlers (a button that closes the window).
        view_->deleteLater();
    }
    registrars_.clear();
}

} // namespace ui_engine
