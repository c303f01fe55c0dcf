// Reconnecting the engine's standard streams to a console that the host opened: plain C runtime,
// no Qt.

#include "ui_engine/ui_engine_windows.h"

#include <cstdio>
#include <iostream>

namespace {

// A program without a console starts with its streams unconnected (no descriptor). When the
// engine shares the C runtime with the host (a runtime DLL, as Qt's builds use), the host's
// reopening has connected them already and this leaves them alone; with a runtime of the
// engine's own, they still point nowhere and are reopened here.
void connect(FILE* stream) {
    if (_fileno(stream) >= 0)
        return;
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) == 0 && stream == stderr)
        setvbuf(stderr, nullptr, _IONBF, 0);
}

} // namespace

extern "C" {

void UiEngineWindowsSyncOutputStreams() {
    connect(stdout);
    connect(stderr);
    std::ios::sync_with_stdio();
    // A write to a stream that pointed nowhere has left it failed; it can be written again now.
    for (std::ios* stream : {static_cast<std::ios*>(&std::cout), static_cast<std::ios*>(&std::cerr),
                             static_cast<std::ios*>(&std::clog)}) {
        stream->clear();
    }
    for (std::wios* stream :
         {static_cast<std::wios*>(&std::wcout), static_cast<std::wios*>(&std::wcerr),
          static_cast<std::wios*>(&std::wclog)}) {
        stream->clear();
    }
}

} // extern "C"
