#ifndef UI_ENGINE_UI_ENGINE_LINUX_H_
#define UI_ENGINE_UI_ENGINE_LINUX_H_

// Linux additions to the engine's C interface: the event loop, a top-level window that can hold
// the view, the view's widget, monitors and the desktop's colour preference. Coordinates and
// sizes are physical pixels, as on every platform; the engine converts them to Qt's
// device-independent pixels.

#include "ui_engine/ui_engine.h"

#if defined(__cplusplus)
extern "C" {
#endif

// The view's QWidget. Opaque to C; a host written with Qt may use it as a QWidget*.
typedef struct UiEngineLinuxWidgetOpaque* UiEngineLinuxWidgetRef;

typedef struct UiEngineLinuxWindowOpaque* UiEngineLinuxWindowRef;

UI_ENGINE_EXPORT UiEngineLinuxWidgetRef UiEngineLinuxViewGetWidget(UiEngineViewRef view);

// Runs the event loop until UiEngineLinuxQuitLoop; returns the code given there. Objects freed
// during the loop are gone when it returns.
UI_ENGINE_EXPORT int UiEngineLinuxRunLoop(void);

UI_ENGINE_EXPORT void UiEngineLinuxQuitLoop(int exit_code);

// The monitor that contains the point, or the nearest one.
UI_ENGINE_EXPORT UiEngineMonitorRef UiEngineLinuxMonitorFromPoint(int x, int y);

// ---------------------------------------------------------------------------------------------
// Top-level windows.

typedef enum {
    // The window is going away: closed by the user, or UiEngineLinuxWindowDestroy was called. The
    // handle is invalid once the callback returns.
    UI_ENGINE_LINUX_WINDOW_DESTROYED = 1,
    // The window became the active window.
    UI_ENGINE_LINUX_WINDOW_ACTIVATED = 2,
    // The desktop's colour preference changed (UiEngineLinuxGetPreferredColorScheme).
    UI_ENGINE_LINUX_WINDOW_COLOR_SCHEME_CHANGED = 3,
} UiEngineLinuxWindowEvent;

typedef void (*UiEngineLinuxWindowEventCallback)(UiEngineLinuxWindowRef window,
                                                 UiEngineLinuxWindowEvent event, void* user_data);

// Creates a hidden, resizable top-level window with a title bar, its client area at (x, y) with
// the given size. Creates the Qt application if there is none. Null on failure.
UI_ENGINE_EXPORT UiEngineLinuxWindowRef
UiEngineLinuxWindowCreate(const char* title, int x, int y, int width, int height,
                          UiEngineLinuxWindowEventCallback callback, void* user_data);

// Reports UI_ENGINE_LINUX_WINDOW_DESTROYED, then frees the window. Not for use from the window's
// own callback.
UI_ENGINE_EXPORT void UiEngineLinuxWindowDestroy(UiEngineLinuxWindowRef window);

// Shows the window in its normal state (neither maximised nor minimised).
UI_ENGINE_EXPORT void UiEngineLinuxWindowShow(UiEngineLinuxWindowRef window);

// Makes `child` the window's only content, filling the client area as the window is resized.
UI_ENGINE_EXPORT void UiEngineLinuxWindowSetChild(UiEngineLinuxWindowRef window,
                                                  UiEngineLinuxWidgetRef child);

// Moves the keyboard focus into the child, unless it is there already.
UI_ENGINE_EXPORT void UiEngineLinuxWindowFocusChild(UiEngineLinuxWindowRef window);

UI_ENGINE_EXPORT void UiEngineLinuxWindowGetClientSize(UiEngineLinuxWindowRef window, int* width,
                                                       int* height);

// Asks the window manager to draw the title bar dark or light. Where the desktop cannot be asked
// (not X11), nothing happens.
UI_ENGINE_EXPORT void UiEngineLinuxWindowSetDarkTitleBar(UiEngineLinuxWindowRef window, bool dark);

// ---------------------------------------------------------------------------------------------
// The desktop's colour preference, from the desktop settings portal. Unknown until the desktop
// has answered (it is asked once a window has shown its first frame; the answer arrives
// asynchronously and windows report it as UI_ENGINE_LINUX_WINDOW_COLOR_SCHEME_CHANGED), and when
// it has no preference or no portal.

typedef enum {
    UI_ENGINE_LINUX_COLOR_SCHEME_UNKNOWN = 0,
    UI_ENGINE_LINUX_COLOR_SCHEME_DARK = 1,
    UI_ENGINE_LINUX_COLOR_SCHEME_LIGHT = 2,
} UiEngineLinuxColorScheme;

UI_ENGINE_EXPORT UiEngineLinuxColorScheme UiEngineLinuxGetPreferredColorScheme(void);

#if defined(__cplusplus)
} // extern "C"
#endif

#endif // UI_ENGINE_UI_ENGINE_LINUX_H_
