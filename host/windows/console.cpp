/*
 * Tries the parent's console first; only when that fails and a debugger is present does it
 * allocate one, point stdout and stderr at it, and then bring the C++ and engine streams into
 * line.
 */
#include "console.h"

#include "ui_engine/ui_engine_windows.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace {

void openConsole() {
    if (!AllocConsole())
        return;
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    UiEngineWindowsSyncOutputStreams();
}

} // namespace

void setUpConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        openConsole();
}
