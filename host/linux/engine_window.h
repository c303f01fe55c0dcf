#pragma once

#include "engine_project.h"
#include "linux_window.h"
#include "ui_engine/ui_engine.h"

// The top-level window that runs the engine and holds its view. The window owns the view
// controller, which owns the engine.
class EngineWindow final : public LinuxWindow {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;

protected:
    bool onCreate() override;
    void onDestroy() override;

private:
    [[nodiscard]] UiEngineRef createEngine() const;
    static void showOnFirstFrame(void* self);
    void destroyViewController();

    EngineProject project_;
    // Created with the window object, before the window and the Qt application exist, so that
    // the application library loads meanwhile; the view controller takes it over.
    UiEngineRef engine_;
    UiEngineViewControllerRef controller_ = nullptr;
    // Kept with the engine for the plug-ins' channels; the host itself sends nothing on it.
    UiEngineMessengerRef messenger_ = nullptr;
};
