#include "native_view.h"

#include "engine_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <map>

namespace ui_engine {

namespace {

constexpr wchar_t windowClassName[] = L"UiEngineView";

int messageDepth = 0;

std::map<const EngineView*, std::unique_ptr<NativeView>>& nativeViews() {
    static std::map<const EngineView*, std::unique_ptr<NativeView>> views;
    return views;
}

// The engine's DLL, which owns the window class.
HINSTANCE engineModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&engineModule), &module);
    return module;
}

} // namespace

MessageScope::MessageScope() {
    ++messageDepth;
}

MessageScope::~MessageScope() {
    if (--messageDepth == 0 && QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

HWND NativeView::windowOf(EngineView* view) {
    if (!view)
        return nullptr;
    auto& views = nativeViews();
    auto found = views.find(view);
    if (found == views.end()) {
        std::unique_ptr<NativeView> made(new NativeView(view));
        if (!made->window_)
            return nullptr;
        found = views.emplace(view, std::move(made)).first;
        // Emitted once the view's destructor has taken its Qt window down: the native window
        // goes after it, not before.
        QObject::connect(view, &QObject::destroyed, [view] { nativeViews().erase(view); });
    }
    return found->second->window_;
}

NativeView::NativeView(EngineView* view)
    : view_(view) {
    const HINSTANCE module = engineModule();
    static const bool registered = [module] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &NativeView::windowProc;
        windowClass.hInstance = module;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = windowClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    if (!registered)
        return;

    // Physical pixels, the size the view was made with.
    const qreal ratio = view->devicePixelRatioF();
    // A child window from the start: of a message-only window until the host re-parents it.
    window_ = CreateWindowExW(0, windowClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                              0, qRound(view->width() * ratio), qRound(view->height() * ratio),
                              HWND_MESSAGE, nullptr, module, this);
    if (!window_)
        return;
    foreignParent_.reset(QWindow::fromWinId(WId(window_)));
    (void)view->winId(); // the view's Qt window, to embed
    view->windowHandle()->setParent(foreignParent_.get());
    view->move(0, 0);
    view->show();
}

NativeView::~NativeView() {
    foreignParent_.reset();
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

HWND NativeView::qtWindow() const {
    if (!view_ || !view_->windowHandle())
        return nullptr;
    return reinterpret_cast<HWND>(view_->winId());
}

void NativeView::releaseView() {
    if (view_ && view_->windowHandle() && view_->windowHandle()->parent() == foreignParent_.get()) {
        view_->hide();
        // The view outlives this window: its Qt window leaves before Windows would destroy it
        // with this one behind Qt's back.
        view_->windowHandle()->setParent(nullptr);
    }
    foreignParent_.reset();
}

LRESULT CALLBACK NativeView::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    } else if (auto* self =
                   reinterpret_cast<NativeView*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        // The scope ends after the handler: what it deletes may include this object.
        const MessageScope scope;
        return self->handleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT NativeView::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SIZE:
        // Natively, in physical pixels: Qt follows its window's new size without rounding it
        // through device-independent pixels.
        if (HWND qt = qtWindow())
            SetWindowPos(qt, nullptr, 0, 0, LOWORD(lparam), HIWORD(lparam),
                         SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;

    case WM_SETFOCUS:
        // On to the view, which passes it to the application's last focused widget.
        if (HWND qt = qtWindow())
            SetFocus(qt);
        return 0;

    case WM_ERASEBKGND:
        // The view covers all of it.
        return 1;

    case WM_DESTROY:
        // With the host's window, while the view lives on.
        releaseView();
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window_ = nullptr;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace ui_engine
