#pragma once

#include <functional>
#include <memory>

// The program's window as the host holds it, for what lives beside the screens (the tray icon):
// shown again, closed for good, and asked first when the user closes it.
class AppWindow {
public:
    virtual ~AppWindow() = default;
    // Shows the window, also a hidden one, in front and active.
    virtual void show() = 0;
    // Closes the window for good, without asking the close handler: the program ends.
    virtual void close() = 0;
    // Asked when the user closes the window: true keeps the program running with the window
    // hidden. Without a handler the close ends the program.
    virtual void setCloseHandler(std::function<bool()> keepRunning) = 0;

    // The registered window; until one is registered (no engine: the tests), one that does
    // nothing.
    [[nodiscard]] static AppWindow& instance();
    static void setInstance(std::unique_ptr<AppWindow> window);
};
