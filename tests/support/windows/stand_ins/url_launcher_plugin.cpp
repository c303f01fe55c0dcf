// The URL launcher's registration in place of the plug-in, which needs Qt: it takes its channel
// on the messenger of the registrar that the host hands it, as the plug-in does.

#include "url_launcher/url_launcher_plugin.h"

namespace {

void onMessage(UiEngineMessengerRef, const UiEngineMessage*, void*) {}

} // namespace

extern "C" {

void UrlLauncherPluginRegisterWithRegistrar(UiEnginePluginRegistrarRef registrar) {
    UiEngineMessengerRef messenger = UiEnginePluginRegistrarGetMessenger(registrar);
    if (messenger)
        UiEngineMessengerSetCallback(messenger, URL_LAUNCHER_CHANNEL, onMessage, nullptr);
}

void UrlLauncherPluginSetOpener(UrlLauncherOpener, void*) {}

} // extern "C"
