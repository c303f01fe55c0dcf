#pragma once

#include "ui_engine/ui_engine_linux.h"

#include <string>

// A resizable top-level window that hosts one child, over the engine's Linux window. Sizes are
// logical pixels here and scaled by the monitor's DPI when the window is made.
class LinuxWindow {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    LinuxWindow();
    virtual ~LinuxWindow();
    LinuxWindow(const LinuxWindow&) = delete;
    LinuxWindow& operator=(const LinuxWindow&) = delete;

    // Makes the window, hidden, at `origin` with `size`, both scaled by the DPI of the monitor at
    // the origin. False when the window or what onCreate makes fails.
    bool create(const std::string& title, Point origin, Size size);
    // Shows the window in its normal state.
    void show();
    void destroy();
    void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
    // The child fills the client area and gets the keyboard focus when the window is activated.
    void setChildContent(UiEngineLinuxWidgetRef content);
    [[nodiscard]] Size clientSize() const;
    [[nodiscard]] UiEngineLinuxWindowRef handle() const { return window_; }

protected:
    virtual void handleEvent(UiEngineLinuxWindowEvent event);
    // Runs right after the window was made; its result is create's.
    virtual bool onCreate() { return true; }
    // Runs when the window is going away.
    virtual void onDestroy() {}

private:
    static void dispatch(UiEngineLinuxWindowRef window, UiEngineLinuxWindowEvent event, void* self);
    void applyTitleBarTheme();

    bool quitOnClose_ = false;
    UiEngineLinuxWindowRef window_ = nullptr;
    UiEngineLinuxWidgetRef content_ = nullptr;
};
