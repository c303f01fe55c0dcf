#ifndef UI_ENGINE_UI_ENGINE_WINDOWS_H_
#define UI_ENGINE_UI_ENGINE_WINDOWS_H_

// Windows additions to the engine's C interface: the view's native window, the messages of the
// top-level window that holds it, monitors and the standard streams. Coordinates and sizes are
// physical pixels, as on every platform.
//
// The host runs the Windows message loop itself (GetMessage, TranslateMessage, DispatchMessage);
// the engine needs no loop of its own.

#include "ui_engine/ui_engine.h"

#include <windows.h>

#if defined(__cplusplus)
extern "C" {
#endif

// The view's native window: a child window that holds the application's root. The host makes it
// a child of its own window (SetParent) and keeps it the size of its client area; the root
// follows the window's size and takes the keyboard focus when the window gets it. The same window
// for the same view; it goes with the view.
UI_ENGINE_EXPORT HWND UiEngineWindowsViewGetWindow(UiEngineViewRef view);

// Offers a message of the top-level window that holds the view, before the window handles it.
// True when the engine or a plug-in handled the message; `*result` is then what the window
// procedure returns. False otherwise, `*result` untouched.
UI_ENGINE_EXPORT bool
UiEngineWindowsViewControllerOfferTopLevelMessage(UiEngineViewControllerRef controller, HWND window,
                                                  UINT message, WPARAM wparam, LPARAM lparam,
                                                  LRESULT* result);

// The DPI of a monitor (MonitorFromPoint, MonitorFromWindow) for a process that is aware of each
// monitor's DPI, as the program's manifest declares; 96 means a scale of 100 %. 96 when it
// cannot be told. Needs no engine.
UI_ENGINE_EXPORT int UiEngineWindowsGetMonitorDpi(HMONITOR monitor);

// Called after the host opened a console of its own (AllocConsole) and reopened its standard
// output and error on it: the engine's own output goes there from now on.
UI_ENGINE_EXPORT void UiEngineWindowsSyncOutputStreams(void);

#if defined(__cplusplus)
} // extern "C"
#endif

#endif // UI_ENGINE_UI_ENGINE_WINDOWS_H_
