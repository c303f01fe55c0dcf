#pragma once

#include "engine_project.h"
#include "ui_engine/ui_engine.h"
#include "win32_window.h"

// The top-level window that runs the engine and holds its view. The window owns the view
// controller, which owns the engine.
class EngineWindow final : public Win32Window {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;

protected:
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam,
                           LPARAM lparam) noexcept override;
    bool onCreate() override;
    void onDestroy() override;

private:
    static void showOnFirstFrame(void* self);
    void destroyViewController();

    EngineProject project_;
    UiEngineViewControllerRef controller_ = nullptr;
    // Kept with the engine for the plug-ins' channels; the host itself sends nothing on it.
    UiEngineMessengerRef messenger_ = nullptr;
};
