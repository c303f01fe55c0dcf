#pragma once

#include <string>
#include <windows.h>

// A resizable top-level window that hosts one child window. Origin and size are logical pixels,
// scaled by the DPI of the monitor nearest to the origin when the window is made.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Makes the window, hidden, with the title bar in the user's light or dark colours. Its outer
    // rectangle, frame included, is `origin` and `size` scaled. False when the window cannot be
    // made or onCreate fails; the window is not destroyed then.
    bool create(const std::wstring& title, Point origin, Size size);
    // Shows the window in its normal state (neither maximised nor minimised).
    void show();
    void destroy();
    // Whether destroying the window, as closing it does, ends the message loop.
    void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
    // Makes `content` the window's child, filling the client area, with the keyboard focus.
    void setChildContent(HWND content);
    [[nodiscard]] RECT clientArea() const;
    [[nodiscard]] HWND handle() const { return window_; }

protected:
    // The window's messages, from the first one after WM_NCCREATE.
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept;
    // Runs right after the native window was made; its result is create's.
    virtual bool onCreate() { return true; }
    // Runs when the native window is being destroyed.
    virtual void onDestroy() {}

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept;

    bool quitOnClose_ = false;
    HWND window_ = nullptr;
    HWND childContent_ = nullptr;
};
