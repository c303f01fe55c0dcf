// The common C interface over the engine's classes.

#include "engine.h"
#include "engine_view.h"
#include "messenger.h"
#include "ui_engine/ui_engine.h"

#include <QScreen>

using ui_engine::Engine;
using ui_engine::EngineView;

namespace {

// A UiEngineRef is an Engine pointer under another type, so the casts here and in handleOf() must
// name the same class both ways.
Engine* engineOf(UiEngineRef engine) {
    return reinterpret_cast<Engine*>(engine);
}

UiEngineRef handleOf(Engine* engine) {
    return reinterpret_cast<UiEngineRef>(engine);
}

UiEngineViewRef handleOf(EngineView* view) {
    return reinterpret_cast<UiEngineViewRef>(view);
}

} // namespace

extern "C" {

// The caller owns the engine until UiEngineDestroy() or UiEngineViewControllerCreate() takes it.
UiEngineRef UiEngineCreate(const UiEngineProperties* properties) {
    if (!properties)
        return nullptr;
    return handleOf(Engine::create(*properties).release());
}

// Only for an engine not handed to a view controller, which owns its own. Null does nothing and
// returns false.
bool UiEngineDestroy(UiEngineRef engine) {
    delete engineOf(engine);
    return engine != nullptr;
}

UiEngineMessengerRef UiEngineGetMessenger(UiEngineRef engine) {
    return engine ? engineOf(engine)->messenger() : nullptr;
}

UiEnginePluginRegistrarRef UiEngineGetPluginRegistrar(UiEngineRef engine, const char* plugin_name) {
    if (!engine || !plugin_name)
        return nullptr;
    return engineOf(engine)->registrar(plugin_name);
}

void UiEngineSetNextFrameCallback(UiEngineRef engine, UiEngineVoidCallback callback,
                                  void* user_data) {
    if (engine)
        engineOf(engine)->setNextFrameCallback(callback, user_data);
}

void UiEngineReloadSystemFonts(UiEngineRef engine) {
    if (engine)
        engineOf(engine)->reloadSystemFonts();
}

// Takes the engine over in every case: if start() fails, it is deleted on return, so the caller
// must not destroy the handle afterwards, whatever the result.
UiEngineViewControllerRef UiEngineViewControllerCreate(int width, int height, UiEngineRef engine) {
    std::unique_ptr<Engine> owned(engineOf(engine));
    if (!owned || !owned->start(width, height))
        return nullptr;
    return new UiEngineViewControllerOpaque{std::move(owned)};
}

void UiEngineViewControllerDestroy(UiEngineViewControllerRef controller) {
    delete controller;
}

// The controller keeps ownership, so this handle is not one for UiEngineDestroy() or for a second
// controller.
UiEngineRef UiEngineViewControllerGetEngine(UiEngineViewControllerRef controller) {
    return controller ? handleOf(controller->engine.get()) : nullptr;
}

UiEngineViewRef UiEngineViewControllerGetView(UiEngineViewControllerRef controller) {
    return controller ? handleOf(controller->engine->view()) : nullptr;
}

void UiEngineViewControllerForceRedraw(UiEngineViewControllerRef controller) {
    if (controller)
        controller->engine->scheduleFrame();
}

UiEngineMessengerRef UiEnginePluginRegistrarGetMessenger(UiEnginePluginRegistrarRef registrar) {
    return registrar ? registrar->engine->messenger() : nullptr;
}

UiEngineViewRef UiEnginePluginRegistrarGetView(UiEnginePluginRegistrarRef registrar) {
    return registrar ? handleOf(registrar->engine->view()) : nullptr;
}

// Holds one handler: a later call replaces the callback and its user data together.
void UiEnginePluginRegistrarSetDestructionHandler(
    UiEnginePluginRegistrarRef registrar, UiEnginePluginRegistrarDestructionCallback callback,
    void* user_data) {
    if (!registrar)
        return;
    registrar->onDestruction = callback;
    registrar->destructionUserData = user_data;
}

// With no reply callback, deliver() makes no response handle and the receiver sees a null one.
// True means queued, not yet received.
bool UiEngineMessengerSend(UiEngineMessengerRef messenger, const char* channel,
                           const uint8_t* message, size_t message_size) {
    return messenger && messenger->hub &&
           messenger->hub->send(messenger->side, channel, message, message_size, nullptr, nullptr);
}

// Insists on a reply callback, which runs later from the event loop: with the response, or with
// null and size 0 when the other end has no handler for the channel. A shutdown before then drops
// it uncalled.
bool UiEngineMessengerSendWithReply(UiEngineMessengerRef messenger, const char* channel,
                                    const uint8_t* message, size_t message_size,
                                    UiEngineReplyCallback reply, void* user_data) {
    return messenger && messenger->hub && reply &&
           messenger->hub->send(messenger->side, channel, message, message_size, reply, user_data);
}

// The messenger must be the end that the message was delivered to: respond() refuses the handle
// from the other one. An empty response is accepted, any other must be JSON.
bool UiEngineMessengerSendResponse(UiEngineMessengerRef messenger,
                                   const UiEngineMessageResponseHandle* handle,
                                   const uint8_t* response, size_t response_size) {
    return messenger && messenger->hub &&
           messenger->hub->respond(messenger->side, handle, response, response_size);
}

void UiEngineMessengerSetCallback(UiEngineMessengerRef messenger, const char* channel,
                                  UiEngineMessageCallback callback, void* user_data) {
    if (messenger && messenger->hub)
        messenger->hub->setCallback(messenger->side, channel, callback, user_data);
}

// The count is a plain int, so calls on one messenger must not overlap between threads.
UiEngineMessengerRef UiEngineMessengerAddRef(UiEngineMessengerRef messenger) {
    if (messenger)
        ++messenger->references;
    return messenger;
}

// For example, the hub's 1 and one added reference make 2; the hub's destructor leaves 1, and the
// holder's release reaches 0 and deletes.
void UiEngineMessengerRelease(UiEngineMessengerRef messenger) {
    if (messenger && --messenger->references == 0)
        delete messenger;
}

bool UiEngineMessengerIsAvailable(UiEngineMessengerRef messenger) {
    return messenger && messenger->hub;
}

// The handle is read as a QScreen, not as a Windows monitor. For example, a logical 96 at a ratio
// of 1.5 gives 144.
int UiEngineGetDpiForMonitor(UiEngineMonitorRef monitor) {
    const auto* screen = reinterpret_cast<const QScreen*>(monitor);
    if (!screen)
        return 96;
    // Qt divides the desktop's DPI into a scale factor and a logical DPI of its own; their product
    // is the DPI in physical pixels.
    return qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio());
}

} // extern "C"
