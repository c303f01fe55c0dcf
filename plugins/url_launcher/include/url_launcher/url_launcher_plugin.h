#ifndef URL_LAUNCHER_URL_LAUNCHER_PLUGIN_H_
#define URL_LAUNCHER_URL_LAUNCHER_PLUGIN_H_

// The URL launcher: answers on the channel "tarnel/url_launcher" whether a link can be opened and
// opens it with the system's handler for its scheme. Only http, https and mailto links are
// opened. Messages (UTF-8 JSON), each answered with a reply:
//
//   {"method": "canLaunch", "url": "<link>"}  ->  {"result": true | false}
//   {"method": "launch", "url": "<link>"}     ->  {"result": true | false}
//   {"method": "openFile", "path": "<path>"}  ->  {"result": true | false}
//   anything else                             ->  {"error": "<what was wrong>"}
//
// "launch" answers true when the system's handler took the link. "openFile" opens a file or folder
// that exists on this computer, named by its absolute path, with the system's application for its
// type (on Windows ShellExecute, through Qt), and answers true when that application took it.

#include "ui_engine/ui_engine.h"

#if defined(_WIN32)
#if defined(url_launcher_plugin_EXPORTS)
#define URL_LAUNCHER_EXPORT __declspec(dllexport)
#else
#define URL_LAUNCHER_EXPORT __declspec(dllimport)
#endif
#else
#define URL_LAUNCHER_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

#define URL_LAUNCHER_CHANNEL "tarnel/url_launcher"

// Registers the plug-in with an engine. Does nothing for a null registrar.
URL_LAUNCHER_EXPORT void
UrlLauncherPluginRegisterWithRegistrar(UiEnginePluginRegistrarRef registrar);

// Opens a link (a UTF-8 URL that passed the plug-in's checks); true when the link was opened.
typedef bool (*UrlLauncherOpener)(const char* url, void* user_data);

// Replaces the way links are opened in this process, for example so that tests open none; a null
// opener restores the system's handler.
URL_LAUNCHER_EXPORT void UrlLauncherPluginSetOpener(UrlLauncherOpener opener, void* user_data);

#if defined(__cplusplus)
} // extern "C"
#endif

#endif // URL_LAUNCHER_URL_LAUNCHER_PLUGIN_H_
