#pragma once

#include <QPointer>
#include <memory>
#include <windows.h>

class QWindow;

namespace ui_engine {

class EngineView;

// The view's native window: a plain child window that the host makes a child of its own, with
// the view's Qt window embedded in it (the native window is the Qt window's foreign parent) and
// kept at its size. Made when the host first asks for it; it goes with the view.
class NativeView final {
public:
    // The view's native window, made on first use. Null when it cannot be made, or once Windows
    // destroyed it with the host's window.
    static HWND windowOf(EngineView* view);

    ~NativeView();
    NativeView(const NativeView&) = delete;
    NativeView& operator=(const NativeView&) = delete;

private:
    explicit NativeView(EngineView* view);

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // The view's own Qt window, while the view and that window exist.
    [[nodiscard]] HWND qtWindow() const;
    void releaseView();

    QPointer<EngineView> view_;
    HWND window_ = nullptr;
    std::unique_ptr<QWindow> foreignParent_;
};

// Held while the engine handles a Windows message. The host runs the message loop and no Qt
// event loop runs, so nothing deletes what was deleted later (QObject::deleteLater) unless asked:
// when the outermost message is done, that is done.
class MessageScope {
public:
    MessageScope();
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;
};

} // namespace ui_engine
