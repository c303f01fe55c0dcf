// Win32Window on its own, under Wine: the window class's lifetime, the destroy message, the
// messages that move and size the window and its child. Prints each failed check; the exit code
// is the number of failed checks.

#include "win32_window.h"

#include <cstdio>
#include <memory>

namespace {

int failures = 0;

// The do/while makes the macro a single statement, so it can stand in an unbraced if. A failed
// check is counted and the test goes on, so one run can report several failures.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #condition);                       \
            ++failures;                                                                            \
        }                                                                                          \
    } while (false)

class TestWindow final : public Win32Window {
public:
    explicit TestWindow(bool createSucceeds = true)
        : createSucceeds_(createSucceeds) {}

    // A count and not a flag, so that a hook called twice fails the check too.
    int destroyHooks = 0;

protected:
    bool onCreate() override { return createSucceeds_; }
    void onDestroy() override { ++destroyHooks; }

private:
    bool createSucceeds_;
};

bool create(Win32Window& window) {
    return window.create(L"win32_window_test", {10, 10}, {320, 200});
}

// The lookup is by this program's module handle, so it finds classes registered under that handle.
// cbSize has to be set before the call.
bool classRegistered(const std::wstring& name) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), name.c_str(), &info) != 0;
}

// The buffer starts zeroed, so a failed call gives an empty name.
std::wstring className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// The quit message that the window left in this thread's queue, if any: its exit code, or -1.
long takeQuitMessage() {
    MSG message;
    // The filter leaves other messages queued. PM_REMOVE takes the quit message out, or the next
    // caller on this thread would find it again.
    if (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return long(message.wParam);
    return -1;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void windowClassGoesWithTheLastWindow() {
    auto first = std::make_unique<TestWindow>();
    auto second = std::make_unique<TestWindow>();
    CHECK(create(*first));
    CHECK(create(*second));
    // Read while a window is alive: after both resets there is no handle left to ask.
    const std::wstring name = className(first->handle());
    CHECK(!name.empty() && name == className(second->handle()));

    // The second window still uses the class, so it must survive the first one's end.
    first.reset();
    CHECK(classRegistered(name));
    second.reset();
    CHECK(!classRegistered(name));

    // Registered anew for the next window.
    TestWindow third;
    CHECK(create(third));
    CHECK(classRegistered(name));
}

void destroyMessage() {
    // Without the setting no quit message may appear (-1); with it, one with exit code 0.
    // DestroyWindow sends WM_DESTROY before it returns, so the checks can follow directly.
    for (const bool quitOnClose : {false, true}) {
        TestWindow window;
        CHECK(create(window));
        window.setQuitOnClose(quitOnClose);
        DestroyWindow(window.handle());
        CHECK(window.handle() == nullptr);
        CHECK(window.destroyHooks == 1);
        CHECK(takeQuitMessage() == (quitOnClose ? 0 : -1));
    }
}

void dpiChangeMovesToTheSuggestedRectangle() {
    TestWindow window;
    CHECK(create(window));
    // Right 440 and bottom 300, a 400 by 250 window. Position and size both differ from what
    // create() asked for, so a window that ignores the message fails.
    RECT suggested{40, 50, 40 + 400, 50 + 250};
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    GetWindowRect(window.handle(), &now);
    CHECK(sameRect(now, suggested));
}

void childContentFillsTheClientArea() {
    TestWindow window;
    CHECK(create(window));
    // Until the window re-parents it, the content is a child of a message-only window, as the
    // engine's view is.
    HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                   HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    CHECK(content != nullptr);
    window.setChildContent(content);
    CHECK(GetParent(content) == window.handle());
    CHECK(GetFocus() == content);

    // First larger, then smaller than the 320 by 200 it was created with, so the child has to grow
    // and to shrink.
    for (const SIZE outer : {SIZE{500, 400}, SIZE{260, 180}}) {
        SetWindowPos(window.handle(), nullptr, 0, 0, outer.cx, outer.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        GetClientRect(window.handle(), &client);
        RECT child{};
        GetWindowRect(content, &child);
        // GetWindowRect answers in screen coordinates. The RECT is mapped as two points into the
        // window's client coordinates, where the client area starts at (0, 0).
        MapWindowPoints(HWND_DESKTOP, window.handle(), reinterpret_cast<POINT*>(&child), 2);
        CHECK(sameRect(child, client));
    }

    // setChildContent() has already focused the content, so the focus is taken away first;
    // otherwise the last check would pass without the activation doing anything.
    SetFocus(nullptr);
    SendMessageW(window.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    CHECK(GetFocus() == content);
}

} // namespace

int main() {
    windowClassGoesWithTheLastWindow();
    destroyMessage();
    dpiChangeMovesToTheSuggestedRectangle();
    childContentFillsTheClientArea();
    std::printf("%d failed\n", failures);
    return failures;
}
