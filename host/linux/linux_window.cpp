/*
 * Wraps one engine window handle and routes its events back to the object. create() makes the
 * window and lets onCreate fill it; the destroyed event, not destroy(), clears the handle and runs
 * onDestroy. A subclass hooks in through these virtual methods.
 */
#include "linux_window.h"

LinuxWindow::LinuxWindow() = default;

// By now the subclass part is gone, so an event arriving here reaches only this class's onDestroy.
// Subclasses must release their own things in their own destructors.
LinuxWindow::~LinuxWindow() {
    destroy();
}

bool LinuxWindow::create(const std::string& title, Point origin, Size size) {
    destroy();
    // 96 DPI counts as scale 1: at 144 DPI the scale is 1.5, and 1280 by 720 becomes 1920 by 1080.
    const double scale =
        UiEngineGetDpiForMonitor(UiEngineLinuxMonitorFromPoint(origin.x, origin.y)) / 96.0;
    window_ = UiEngineLinuxWindowCreate(title.c_str(), int(origin.x * scale), int(origin.y * scale),
                                        int(size.width * scale), int(size.height * scale),
                                        &LinuxWindow::dispatch, this);
    if (!window_)
        return false;
    applyTitleBarTheme();
    return onCreate();
}

void LinuxWindow::show() {
    if (window_)
        UiEngineLinuxWindowShow(window_);
}

void LinuxWindow::destroy() {
    if (window_)
        UiEngineLinuxWindowDestroy(window_);
}

void LinuxWindow::setChildContent(UiEngineLinuxWidgetRef content) {
    content_ = content;
    if (!window_)
        return;
    UiEngineLinuxWindowSetChild(window_, content);
    UiEngineLinuxWindowFocusChild(window_);
}

LinuxWindow::Size LinuxWindow::clientSize() const {
    Size size{0, 0};
    if (window_)
        UiEngineLinuxWindowGetClientSize(window_, &size.width, &size.height);
    return size;
}

void LinuxWindow::dispatch(UiEngineLinuxWindowRef, UiEngineLinuxWindowEvent event, void* self) {
    static_cast<LinuxWindow*>(self)->handleEvent(event);
}

void LinuxWindow::handleEvent(UiEngineLinuxWindowEvent event) {
    switch (event) {
    case UI_ENGINE_LINUX_WINDOW_DESTROYED:
        // Cleared first, so that show(), destroy() and clientSize() called from onDestroy find no
        // window instead of a dead handle.
        window_ = nullptr;
        onDestroy();
        if (quitOnClose_)
            UiEngineLinuxQuitLoop(0);
        break;
    case UI_ENGINE_LINUX_WINDOW_ACTIVATED:
        if (content_)
            UiEngineLinuxWindowFocusChild(window_);
        break;
    case UI_ENGINE_LINUX_WINDOW_COLOR_SCHEME_CHANGED:
        applyTitleBarTheme();
        break;
    }
}

void LinuxWindow::applyTitleBarTheme() {
    // Without a preference from the desktop, the title bar keeps the window manager's colours.
    const UiEngineLinuxColorScheme scheme = UiEngineLinuxGetPreferredColorScheme();
    if (scheme == UI_ENGINE_LINUX_COLOR_SCHEME_UNKNOWN)
        return;
    UiEngineLinuxWindowSetDarkTitleBar(window_, scheme == UI_ENGINE_LINUX_COLOR_SCHEME_DARK);
}
