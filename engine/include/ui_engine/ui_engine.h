#ifndef UI_ENGINE_UI_ENGINE_H_
#define UI_ENGINE_UI_ENGINE_H_

// The user-interface engine's plain C interface, common to every platform.
//
// Everything here is called on the thread that runs the event loop, the main thread, and every
// callback runs on it. Handles are opaque; strings are UTF-8 and copied by the engine unless a
// function says otherwise.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// The engine's own build defines ui_engine_EXPORTS (CMake does, for the shared library).
#if defined(_WIN32)
#if defined(ui_engine_EXPORTS)
#define UI_ENGINE_EXPORT __declspec(dllexport)
#else
#define UI_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define UI_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct UiEngineOpaque* UiEngineRef;
typedef struct UiEngineViewControllerOpaque* UiEngineViewControllerRef;
typedef struct UiEngineViewOpaque* UiEngineViewRef;
typedef struct UiEnginePluginRegistrarOpaque* UiEnginePluginRegistrarRef;
typedef struct UiEngineMessengerOpaque* UiEngineMessengerRef;
typedef struct UiEngineMonitorOpaque* UiEngineMonitorRef;
typedef struct UiEngineMessageResponseHandle UiEngineMessageResponseHandle;

typedef void (*UiEngineVoidCallback)(void* user_data);

// ---------------------------------------------------------------------------------------------
// The project: what the engine loads.

// The entry point looked up in the application library when the project names none:
//   int ui_app_main(int argc, const char* const* argv);
#define UI_ENGINE_DEFAULT_ENTRY_POINT "ui_app_main"

typedef struct {
    // sizeof(UiEngineProperties), so that fields can be added later.
    size_t struct_size;
    // The engine's asset folder. Required.
    const char* assets_path;
    // The ICU data file. Recorded; this engine needs no ICU data and never opens it.
    const char* icu_data_path;
    // The application library. Required.
    const char* app_library_path;
    // The name of the application's entry point; null or empty for the default one.
    const char* entry_point;
    // The arguments handed to the entry point, without the program's path.
    int entry_point_argc;
    const char* const* entry_point_argv;
} UiEngineProperties;

// Relative paths in the properties are taken relative to the folder of the running executable,
// never the working directory. Returns null when the properties are incomplete.
UI_ENGINE_EXPORT UiEngineRef UiEngineCreate(const UiEngineProperties* properties);

// Frees an engine that was never given to a view controller (which owns it from then on).
UI_ENGINE_EXPORT bool UiEngineDestroy(UiEngineRef engine);

// The platform end of the engine's message channels, for the host and the plug-ins. It lives with
// the engine; take a reference (UiEngineMessengerAddRef) to keep the handle past the engine.
UI_ENGINE_EXPORT UiEngineMessengerRef UiEngineGetMessenger(UiEngineRef engine);

// The registrar of the plug-in with this name: the same registrar for the same name on the same
// engine. Null for a null or empty name or an engine that has shut down.
UI_ENGINE_EXPORT UiEnginePluginRegistrarRef UiEngineGetPluginRegistrar(UiEngineRef engine,
                                                                       const char* plugin_name);

// Runs `callback` once, on the main thread, after the engine has drawn its next frame. A later
// call replaces a callback that has not run yet; a null callback clears it.
UI_ENGINE_EXPORT void UiEngineSetNextFrameCallback(UiEngineRef engine,
                                                   UiEngineVoidCallback callback, void* user_data);

// Called after the installed fonts changed: text in the view is laid out and drawn again.
UI_ENGINE_EXPORT void UiEngineReloadSystemFonts(UiEngineRef engine);

// ---------------------------------------------------------------------------------------------
// The view controller: runs the application and holds its view.

// Creates the Qt application if there is none, loads the application library, calls its entry
// point and puts the root widget that the entry point hands over into a view of width x height
// physical pixels. Takes the engine in every case: on failure (no library, no entry point, no
// root handed over, an entry point that reports failure) the engine is freed and null returned.
UI_ENGINE_EXPORT UiEngineViewControllerRef UiEngineViewControllerCreate(int width, int height,
                                                                        UiEngineRef engine);

// Shuts the engine down and frees it with the view controller and the view.
UI_ENGINE_EXPORT void UiEngineViewControllerDestroy(UiEngineViewControllerRef controller);

UI_ENGINE_EXPORT UiEngineRef UiEngineViewControllerGetEngine(UiEngineViewControllerRef controller);

UI_ENGINE_EXPORT UiEngineViewRef
UiEngineViewControllerGetView(UiEngineViewControllerRef controller);

// Schedules a frame, so that a next-frame callback set after the first frame still runs.
UI_ENGINE_EXPORT void UiEngineViewControllerForceRedraw(UiEngineViewControllerRef controller);

// ---------------------------------------------------------------------------------------------
// Plug-in registrars.

UI_ENGINE_EXPORT UiEngineMessengerRef
UiEnginePluginRegistrarGetMessenger(UiEnginePluginRegistrarRef registrar);

// Null before the view exists.
UI_ENGINE_EXPORT UiEngineViewRef
UiEnginePluginRegistrarGetView(UiEnginePluginRegistrarRef registrar);

typedef void (*UiEnginePluginRegistrarDestructionCallback)(UiEnginePluginRegistrarRef registrar,
                                                           void* user_data);

// Runs when the engine shuts down, so that the plug-in can free what it keeps for this engine.
UI_ENGINE_EXPORT void
UiEnginePluginRegistrarSetDestructionHandler(UiEnginePluginRegistrarRef registrar,
                                             UiEnginePluginRegistrarDestructionCallback callback,
                                             void* user_data);

// ---------------------------------------------------------------------------------------------
// The messenger: named channels between the platform side (host, plug-ins) and the application.
// Each engine has two ends: UiEngineGetMessenger gives the platform end and the application's
// UiEngineAppMessenger the other. A message sent on one end goes to the callback that the other
// end set for the channel, on a later turn of the event loop; the callback is looked up when the
// message is delivered. Messages and responses are UTF-8 JSON (an object or an array).

typedef struct {
    size_t struct_size;
    const char* channel;
    const uint8_t* message;
    size_t message_size;
    // Null when the sender wants no reply. Otherwise answer it exactly once with
    // UiEngineMessengerSendResponse on the messenger that received the message.
    const UiEngineMessageResponseHandle* response_handle;
} UiEngineMessage;

typedef void (*UiEngineMessageCallback)(UiEngineMessengerRef messenger,
                                        const UiEngineMessage* message, void* user_data);

// `reply` is the response; an empty reply (size 0) means that nothing on the other end handles
// the channel. Replies that are still due when the engine shuts down are dropped.
typedef void (*UiEngineReplyCallback)(const uint8_t* reply, size_t reply_size, void* user_data);

// False when the messenger is no longer available or the message is not JSON.
UI_ENGINE_EXPORT bool UiEngineMessengerSend(UiEngineMessengerRef messenger, const char* channel,
                                            const uint8_t* message, size_t message_size);

// As UiEngineMessengerSend; `reply` runs once with the response. Not run when this returns false.
UI_ENGINE_EXPORT bool UiEngineMessengerSendWithReply(UiEngineMessengerRef messenger,
                                                     const char* channel, const uint8_t* message,
                                                     size_t message_size,
                                                     UiEngineReplyCallback reply, void* user_data);

// Answers a message. An empty response tells the sender that the channel is not handled. False
// for a handle that is not pending on this messenger or a response that is not JSON.
UI_ENGINE_EXPORT bool UiEngineMessengerSendResponse(UiEngineMessengerRef messenger,
                                                    const UiEngineMessageResponseHandle* handle,
                                                    const uint8_t* response, size_t response_size);

// Sets (or, with a null callback, removes) this end's callback for the channel.
UI_ENGINE_EXPORT void UiEngineMessengerSetCallback(UiEngineMessengerRef messenger,
                                                   const char* channel,
                                                   UiEngineMessageCallback callback,
                                                   void* user_data);

UI_ENGINE_EXPORT UiEngineMessengerRef UiEngineMessengerAddRef(UiEngineMessengerRef messenger);

UI_ENGINE_EXPORT void UiEngineMessengerRelease(UiEngineMessengerRef messenger);

// True from the engine's creation until it shuts down.
UI_ENGINE_EXPORT bool UiEngineMessengerIsAvailable(UiEngineMessengerRef messenger);

// ---------------------------------------------------------------------------------------------
// Monitors.

// The monitor's dots per inch in physical pixels; 96 means a scale of 100 %. 96 for null.
UI_ENGINE_EXPORT int UiEngineGetDpiForMonitor(UiEngineMonitorRef monitor);

#if defined(__cplusplus)
} // extern "C"
#endif

#endif // UI_ENGINE_UI_ENGINE_H_
