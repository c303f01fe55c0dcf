#ifndef UI_ENGINE_UI_ENGINE_APP_H_
#define UI_ENGINE_UI_ENGINE_APP_H_

// The application side of the engine, for the application library that the engine loads. The
// application and the engine share Qt, so this header is C++.
//
// The library exports its entry point with C linkage:
//
//   extern "C" UI_ENGINE_APP_EXPORT int ui_app_main(int argc, const char* const* argv);
//
// The engine calls it once the Qt application exists, with the project's arguments (not the
// program's path). The entry point builds the root widget, hands it over with UiEngineAppRun and
// returns 0. Anything else (no root handed over, a non-zero result) fails the start.

#include "ui_engine/ui_engine.h"

#include <QByteArray>
#include <functional>
#include <memory>

class QWidget;

#if defined(_WIN32)
#define UI_ENGINE_APP_EXPORT __declspec(dllexport)
#else
#define UI_ENGINE_APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

typedef int (*UiEngineAppEntryPoint)(int argc, const char* const* argv);

// Hands the application's root widget to the view, which owns it from then on. Only valid while
// the entry point runs, once; false otherwise (the caller keeps the widget).
UI_ENGINE_EXPORT bool UiEngineAppRun(QWidget* root);

// The application's end of the engine's message channels: messages sent on it go to the plug-ins'
// callbacks. Valid from the start of the entry point until the engine shuts down; null outside
// that time. Ask again rather than keeping it, or keep a reference (UiEngineMessengerAddRef).
UI_ENGINE_EXPORT UiEngineMessengerRef UiEngineAppMessenger(void);

// The absolute path of the engine's asset folder; empty outside the time above.
UI_ENGINE_EXPORT const char* UiEngineAppAssetsPath(void);

// Asked when the window that holds the view is about to close (the user closed it): true keeps
// the program running with the window hidden, for an application that stays reachable without
// it (from the system tray); false lets it close, which ends the program as without a callback.
typedef bool (*UiEngineAppCloseCallback)(void* user_data);

// Sets (or, with a null callback, removes) the close callback. Ignored while no engine runs.
UI_ENGINE_EXPORT void UiEngineAppSetCloseCallback(UiEngineAppCloseCallback callback,
                                                  void* user_data);

// Shows the window that holds the view, also after the close callback hid it, in front and
// active.
UI_ENGINE_EXPORT void UiEngineAppShowWindow(void);

// Closes the window that holds the view as the user's close does, without asking the close
// callback (which it removes): the program ends. It closes on a later turn of the event loop.
UI_ENGINE_EXPORT void UiEngineAppCloseWindow(void);

// The absolute path of the application library; empty outside the time above.
// The pointer stays valid until the next call. On the thread of the window.
UI_ENGINE_EXPORT const char* UiEngineAppLibraryPath(void);

// Loads the library at `library_path` (UTF-8, absolute) as the engine loads the application
// library, with the same search for what it needs, and returns the address of its function
// `symbol`; NULL when the library or the function cannot be found. The library stays loaded. On
// any thread: an application may load the parts that its first frame does not need while that
// frame is drawn.
UI_ENGINE_EXPORT void* UiEngineAppLoadFunction(const char* library_path, const char* symbol);

} // extern "C"

// Sends `message` on `channel` from the application's end and runs `onReply` once with the
// response (empty when no plug-in handles the channel). False when the engine is not running or
// the message is not JSON; `onReply` then never runs.
inline bool UiEngineAppSendWithReply(const char* channel, const QByteArray& message,
                                     std::function<void(const QByteArray& reply)> onReply) {
    UiEngineMessengerRef messenger = UiEngineAppMessenger();
    if (!messenger)
        return false;
    auto pending = std::make_unique<std::function<void(const QByteArray&)>>(std::move(onReply));
    const auto deliver = [](const uint8_t* reply, size_t size, void* userData) {
        const std::unique_ptr<std::function<void(const QByteArray&)>> callback(
            static_cast<std::function<void(const QByteArray&)>*>(userData));
        (*callback)(QByteArray(reinterpret_cast<const char*>(reply), qsizetype(size)));
    };
    if (!UiEngineMessengerSendWithReply(messenger, channel,
                                        reinterpret_cast<const uint8_t*>(message.constData()),
                                        size_t(message.size()), deliver, pending.get()))
        return false;
    pending.release(); // the reply callback owns it now
    return true;
}

#endif // UI_ENGINE_UI_ENGINE_APP_H_
