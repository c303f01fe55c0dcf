/*
 * Creates the engine once the native window exists, hands it to a view controller and puts the
 * controller's view into the window as its child. The window is shown only when the engine reports
 * a frame. Window messages pass through the engine before the base class, and teardown runs from
 * onDestroy or, failing that, the destructor.
 */
#include "engine_window.h"

#include "plugin_registrant.h"
#include "ui_engine/ui_engine_windows.h"

#include <cstdio>
#include <utility>

EngineWindow::EngineWindow(const EngineProject& project)
    : project_(project) {}

EngineWindow::~EngineWindow() {
    // After a failed creation the window may still hold a view controller.
    destroyViewController();
}

bool EngineWindow::onCreate() {
    if (!Win32Window::onCreate())
        return false;
    const RECT frame = clientArea();
    const UiEngineProperties properties = project_.properties();
    UiEngineRef engine = UiEngineCreate(&properties);
    if (engine)
        messenger_ = UiEngineMessengerAddRef(UiEngineGetMessenger(engine));
    // The view controller takes the engine whether it succeeds or not.
    controller_ =
        UiEngineViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, engine);
    if (!controller_)
        std::fputs("Failed to create view controller.\n", stderr);
    UiEngineViewRef view = controller_ ? UiEngineViewControllerGetView(controller_) : nullptr;
    if (!controller_ || !view)
        return false;
    // Asked back from the controller, which has owned the engine since the call above.
    engine = UiEngineViewControllerGetEngine(controller_);

    registerPlugins(engine);
    setChildContent(UiEngineWindowsViewGetWindow(view));
    UiEngineSetNextFrameCallback(engine, &EngineWindow::showOnFirstFrame, this);
    // The first frame may be drawn before the callback was set; this one is drawn after it.
    UiEngineViewControllerForceRedraw(controller_);
    return true;
}

void EngineWindow::showOnFirstFrame(void* self) {
    static_cast<EngineWindow*>(self)->show();
}

void EngineWindow::onDestroy() {
    destroyViewController();
    Win32Window::onDestroy();
}

// The controller is null before onCreate has made it and again after teardown; messages in those
// phases go straight to the base class. A message the engine answers goes no further, so the font
// reload below runs only for one it left unhandled.
LRESULT EngineWindow::messageHandler(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
    if (controller_) {
        LRESULT result = 0;
        if (UiEngineWindowsViewControllerOfferTopLevelMessage(controller_, window, message, wparam,
                                                              lparam, &result))
            return result;
    }
    if (message == WM_FONTCHANGE && controller_)
        UiEngineReloadSystemFonts(UiEngineViewControllerGetEngine(controller_));
    return Win32Window::messageHandler(window, message, wparam, lparam);
}

// May run twice, from onDestroy and from the destructor: each handle is set to null before it is
// released, so the second run does nothing. A message that arrives while the controller is being
// destroyed likewise finds it null.
void EngineWindow::destroyViewController() {
    if (controller_)
        UiEngineViewControllerDestroy(std::exchange(controller_, nullptr));
    if (messenger_)
        UiEngineMessengerRelease(std::exchange(messenger_, nullptr));
}
