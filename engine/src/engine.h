#pragma once

#include "application.h"
#include "messenger.h"
#include "ui_engine/ui_engine.h"
#include "ui_engine/ui_engine_app.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace ui_engine {

class Engine;
class EngineView;

} // namespace ui_engine

struct UiEnginePluginRegistrarOpaque {
    ui_engine::Engine* engine = nullptr;
    UiEnginePluginRegistrarDestructionCallback onDestruction = nullptr;
    void* destructionUserData = nullptr;
};

namespace ui_engine {

// One engine: the recorded project, the message hub, the plug-ins' registrars, and once started,
// the application's view and its frames.
class Engine {
public:
    // Null for incomplete properties.
    static std::unique_ptr<Engine> create(const UiEngineProperties& properties);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs the application library's entry point (waiting for the library, which started loading
    // when the engine was created) and builds the view around the root that it handed over; false
    // when any step fails.
    bool start(int width, int height);

    [[nodiscard]] UiEngineMessengerRef messenger() const { return hub_->end(Side::Platform); }
    [[nodiscard]] UiEngineMessengerRef applicationMessenger() const {
        return hub_->end(Side::Application);
    }
    [[nodiscard]] EngineView* view() const;
    [[nodiscard]] const QString& assetsPath() const { return assetsPath_; }
    [[nodiscard]] const QString& libraryPath() const { return libraryPath_; }

    UiEnginePluginRegistrarOpaque* registrar(const std::string& pluginName);
    void setNextFrameCallback(UiEngineVoidCallback callback, void* userData);
    // What the user's close of the view's window does: the application's callback decides
    // (UiEngineAppSetCloseCallback).
    void setCloseCallback(UiEngineAppCloseCallback callback, void* userData);
    [[nodiscard]] bool keepsRunningOnClose() const;
    // The view's window shown again, or closed for good.
    void showWindow();
    void closeWindow();
    void scheduleFrame();
    void reloadSystemFonts();

    // The engine whose application runs (from the start of its entry point), and the one whose
    // entry point runs right now.
    [[nodiscard]] static Engine* running();
    [[nodiscard]] static Engine* starting();
    // Takes the root that the entry point hands over; false if none is expected or one was.
    bool adoptRoot(QWidget* root);

private:
    explicit Engine(const UiEngineProperties& properties);

    void drawFrame();
    void shutdown();

    ApplicationUse application_;
    QString assetsPath_;
    QString icuDataPath_;
    QString libraryPath_;
    std::string entryPoint_;
    std::vector<std::string> arguments_;
    // The application library loads while the host builds its window and the Qt application:
    // loading it and its libraries is a good part of the time to the first frame.
    std::shared_future<UiEngineAppEntryPoint> entryPointLoad_;
    std::shared_ptr<MessageHub> hub_;
    // Registrars in the order they were first asked for, which is the reverse of their teardown.
    std::vector<std::pair<std::string, std::unique_ptr<UiEnginePluginRegistrarOpaque>>> registrars_;
    QPointer<QWidget> pendingRoot_;
    QPointer<EngineView> view_;
    // Owns the queued frame: a frame still due when the engine goes is never drawn.
    std::unique_ptr<QObject> frameContext_;
    bool framePending_ = false;
    UiEngineVoidCallback nextFrame_ = nullptr;
    void* nextFrameUserData_ = nullptr;
    UiEngineAppCloseCallback close_ = nullptr;
    void* closeUserData_ = nullptr;
    bool shutDown_ = false;
};

} // namespace ui_engine

// The view controller owns its engine.
struct UiEngineViewControllerOpaque {
    std::unique_ptr<ui_engine::Engine> engine;
};
