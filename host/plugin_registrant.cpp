/*
 * Gives the URL launcher plug-in its registrar, fetched from the engine under the plug-in's name;
 * for a null engine the registrar is null and stderr says why.
 */
#include "plugin_registrant.h"

#include "url_launcher/url_launcher_plugin.h"

#include <cstdio>

namespace {

UiEnginePluginRegistrarRef registrarFor(UiEngineRef engine, const char* pluginName) {
    if (!engine) {
        std::fputs("Cannot get plugin registrar on an engine that isn't running; call Run first.\n",
                   stderr);
        return nullptr;
    }
    return UiEngineGetPluginRegistrar(engine, pluginName);
}

} // namespace

void registerPlugins(UiEngineRef engine) {
    UrlLauncherPluginRegisterWithRegistrar(registrarFor(engine, "UrlLauncherPlugin"));
}
