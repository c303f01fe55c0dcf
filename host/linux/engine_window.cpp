#include "engine_window.h"

#include "plugin_registrant.h"

#include <cstdio>
#include <utility>

EngineWindow::EngineWindow(const EngineProject& project)
    : project_(project)
    , engine_(createEngine()) {}

EngineWindow::~EngineWindow() {
    // After a failed creation the window may still hold a view controller, or the engine if no
    // view controller took it.
    destroyViewController();
    if (engine_)
        UiEngineDestroy(std::exchange(engine_, nullptr));
}

bool EngineWindow::onCreate() {
    if (!LinuxWindow::onCreate())
        return false;
    const Size client = clientSize();
    UiEngineRef engine = engine_ ? std::exchange(engine_, nullptr) : createEngine();
    if (engine)
        messenger_ = UiEngineMessengerAddRef(UiEngineGetMessenger(engine));
    // The view controller takes the engine whether it succeeds or not.
    controller_ = UiEngineViewControllerCreate(client.width, client.height, engine);
    if (!controller_)
        std::fputs("Failed to create view controller.\n", stderr);
    UiEngineViewRef view = controller_ ? UiEngineViewControllerGetView(controller_) : nullptr;
    if (!controller_ || !view)
        return false;
    engine = UiEngineViewControllerGetEngine(controller_);

    registerPlugins(engine);
    setChildContent(UiEngineLinuxViewGetWidget(view));
    UiEngineSetNextFrameCallback(engine, &EngineWindow::showOnFirstFrame, this);
    // The first frame may be drawn before the callback was set; this one is drawn after it.
    UiEngineViewControllerForceRedraw(controller_);
    return true;
}

UiEngineRef EngineWindow::createEngine() const {
    const UiEngineProperties properties = project_.properties();
    return UiEngineCreate(&properties);
}

void EngineWindow::showOnFirstFrame(void* self) {
    static_cast<EngineWindow*>(self)->show();
}

void EngineWindow::onDestroy() {
    destroyViewController();
    LinuxWindow::onDestroy();
}

void EngineWindow::destroyViewController() {
    if (controller_)
        UiEngineViewControllerDestroy(std::exchange(controller_, nullptr));
    if (messenger_)
        UiEngineMessengerRelease(std::exchange(messenger_, nullptr));
}
