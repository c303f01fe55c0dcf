/*
 * Wraps one native window in a C++ object and routes the window's messages to that object. create
 * passes `this` to CreateWindowExW; WM_NCCREATE stores it in the window's user data, and from then
 * on windowProc hands messages to the virtual messageHandler, which keeps the child sized and
 * focused. The window class is shared: the first create registers it, and it goes with the last
 * Win32Window. The count of windows and the registrar's flag have no lock, so the objects belong
 * on one thread.
 */
#include "win32_window.h"

#include "resources/resource.h"
#include "ui_engine/ui_engine_windows.h"

#include <dwmapi.h>

namespace {

constexpr wchar_t windowClassName[] = L"TarnelHostWindow";

// The title-bar attribute of the desktop window manager that draws the caption dark (Windows 10
// 20H1 and later; older versions refuse it, and the title bar keeps its colours).
constexpr DWORD darkModeAttribute = 20;

constexpr wchar_t personalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Win32Window objects alive now: the window class goes with the last of them.
int liveWindows = 0;

class WindowClassRegistrar {
public:
    static WindowClassRegistrar& instance() {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    // Registers the class on first use. Null when it cannot be registered.
    const wchar_t* windowClass(WNDPROC procedure) {
        // A failed registration leaves the flag false, so the next create tries again.
        if (!registered_) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = windowClassName;
            registered_ = RegisterClassW(&windowClass) != 0;
        }
        return registered_ ? windowClassName : nullptr;
    }

    // Windows refuses to unregister a class that still has windows, so this has to wait until the
    // last one is destroyed. Clearing the flag lets a later create register the class anew.
    void unregisterWindowClass() {
        if (registered_)
            UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
        registered_ = false;
    }

private:
    WindowClassRegistrar() = default;

    bool registered_ = false;
};

// Lets Windows scale the title bar and the frame with the monitor's DPI. Looked up at run time:
// only Windows 10 from version 1607 has it.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    // Through void (*)(): GetProcAddress's type says nothing of the function's.
    const auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

// The title bar in the colours of the user's choice for applications. Without a choice on record,
// it keeps the system's.
void applyTitleBarTheme(HWND window) {
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                     nullptr, &lightTheme, &size) != ERROR_SUCCESS)
        return;
    // A BOOL, not a bool: the attribute is read as four bytes. A stored 0 gives TRUE, the dark
    // caption; 1 gives FALSE.
    const BOOL dark = lightTheme == 0;
    DwmSetWindowAttribute(window, darkModeAttribute, &dark, sizeof(dark));
}

} // namespace

Win32Window::Win32Window() {
    ++liveWindows;
}

Win32Window::~Win32Window() {
    // The derived part is already gone here, so WM_DESTROY reaches this class's own messageHandler
    // and onDestroy. A subclass that needs its override to run must call destroy() in its own
    // destructor.
    destroy();
    if (--liveWindows == 0)
        WindowClassRegistrar::instance().unregisterWindowClass();
}

bool Win32Window::create(const std::wstring& title, Point origin, Size size) {
    destroy();
    const wchar_t* windowClass = WindowClassRegistrar::instance().windowClass(&windowProc);
    if (!windowClass)
        return false;

    // The unscaled origin picks the monitor. At 144 DPI the scale is 1.5, so {10, 10} and {1280,
    // 720} become a 1920 x 1080 window at 15, 15.
    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const double scale = UiEngineWindowsGetMonitorDpi(monitor) / 96.0;
    // window_ is set during this call, by WM_NCCREATE, so messages handled before it returns
    // already find the object with its handle.
    HWND window =
        CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, int(origin.x * scale),
                        int(origin.y * scale), int(size.width * scale), int(size.height * scale),
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    return onCreate();
}

void Win32Window::show() {
    if (window_)
        ShowWindow(window_, SW_SHOWNORMAL);
}

void Win32Window::destroy() {
    if (window_)
        DestroyWindow(window_);
    window_ = nullptr;
}

void Win32Window::setChildContent(HWND content) {
    childContent_ = content;
    if (!window_ || !content)
        return;
    SetParent(content, window_);
    const RECT frame = clientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    SetFocus(content);
}

RECT Win32Window::clientArea() const {
    RECT frame{};
    if (window_)
        GetClientRect(window_, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE; the user data is still
    // null then, and they take the default path below. WM_NCCREATE goes there too, since its
    // default answer is what lets the creation continue.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->window_ = window;
    } else if (auto* self =
                   reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->messageHandler(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // Cleared before the hook, so that handle() is already null in onDestroy and a destroy()
        // called there does nothing.
        window_ = nullptr;
        onDestroy();
        if (quitOnClose_)
            PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // When this changes the size, a WM_SIZE follows, which fits the child to the new client
        // area.
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE:
        if (childContent_) {
            const RECT frame = clientArea();
            MoveWindow(childContent_, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;

    case WM_ACTIVATE:
        if (childContent_)
            SetFocus(childContent_);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
