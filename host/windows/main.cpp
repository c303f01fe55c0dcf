// velto_qel_user: opens the client's window and runs the engine with the application in it.

#include "command_line.h"
#include "console.h"
#include "engine_project.h"
#include "engine_window.h"

#include <memory>
#include <objbase.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    setUpConsole();
    // Plug-ins and the system's dialogs expect the main thread in a single-threaded apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project("data");
    project.setArguments(commandLineArguments());

    auto window = std::make_unique<EngineWindow>(project);
    if (!window->create(L"velto_qel_user", {10, 10}, {1280, 720})) {
        window.reset();
        return 1;
    }
    window->setQuitOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return 0;
}
