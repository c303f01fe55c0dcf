// The Windows additions to the C interface that need Qt.

#include "ui_engine/ui_engine_windows.h"

#include "engine.h"
#include "engine_view.h"
#include "native_view.h"

extern "C" {

HWND UiEngineWindowsViewGetWindow(UiEngineViewRef view) {
    return ui_engine::NativeView::windowOf(reinterpret_cast<ui_engine::EngineView*>(view));
}

bool UiEngineWindowsViewControllerOfferTopLevelMessage(UiEngineViewControllerRef controller,
                                                       HWND window, UINT message, WPARAM, LPARAM,
                                                       LRESULT* result) {
    if (!controller)
        return false;
    // Qt handles what reaches the view's own windows. Of the top-level window's messages the
    // engine needs the close, which an application that stays in the system tray turns into
    // hiding the window, and the turn after each one, for what was deleted later.
    const ui_engine::MessageScope scope;
    if (message == WM_CLOSE && controller->engine && controller->engine->keepsRunningOnClose()) {
        ShowWindow(window, SW_HIDE);
        if (result)
            *result = 0;
        return true;
    }
    return false;
}

} // extern "C"
