#pragma once

// The Qt application that the engine creates when the host has none, and its lifetime.

namespace ui_engine {

// Creates the Qt application unless one exists.
void ensureApplication();

// Held by every engine object that needs the application (engines, windows). When the engine
// created the application, it frees it once the last holder is gone and no loop runs, so that Qt
// is shut down before the process's static objects go.
class ApplicationUse {
public:
    ApplicationUse();
    ~ApplicationUse();
    ApplicationUse(const ApplicationUse&) = delete;
    ApplicationUse& operator=(const ApplicationUse&) = delete;
};

// Runs the event loop; afterwards deletes what was deleted later during it.
int runLoop();

void quitLoop(int exitCode);

} // namespace ui_engine
