#pragma once

// What the engine needs from the operating system, implemented once per platform.

#include "ui_engine/ui_engine_app.h"

#include <QString>

namespace ui_engine {

class EngineView;

// The running executable's path, links resolved.
[[nodiscard]] QString executablePath();

// The folder that holds the running executable.
[[nodiscard]] QString executableDirectory();

// Loads the library at `path` and returns the address of its function `symbol`, or null. A loaded
// library stays loaded for the life of the process: its code backs widgets, resources and
// meta-types that Qt may still touch while the process ends. Any thread may call it.
[[nodiscard]] void* loadFunction(const QString& path, const char* symbol);

// Shows the top-level window that holds `view` (also a hidden one), in front and active.
void showTopLevel(EngineView* view);

// Asks the top-level window that holds `view` to close, on a later turn of the event loop.
void closeTopLevel(EngineView* view);

} // namespace ui_engine
