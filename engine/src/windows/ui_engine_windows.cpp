// The Windows additions to the C interface that need Qt.

#include "ui_engine/ui_engine_windows.h"

#include "engine.h"
#include "engine_view.h"
#include "native_view.h"

extern "C" {

HWND UiEngineWindowsViewGetWindow(UiEngineViewRef view) {
    return ui_engine::NativeView::windowOf(reinterpret_cast<ui_engine::EngineView*>(view));
}

bool UiEngineWindowsViewControllerOfferTopLevelMessage(UiEngineViewControllerRef controller, HWND,
                                                       UINT, WPARAM, LPARAM, LRESULT*) {
    if (!controller)
        return false;
    // Qt handles what reaches the view's own windows, and neither the engine nor a plug-in of
    // ours needs a message of the top-level window. What the engine needs is the turn after each
    // one, for what was deleted later.
    const ui_engine::MessageScope scope;
    return false;
}

} // extern "C"
