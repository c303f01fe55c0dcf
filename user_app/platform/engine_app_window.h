#pragma once

#include "platform/app_window.h"

// The window that the engine's host holds the view in, through the engine's application side.
class EngineAppWindow final : public AppWindow {
public:
    ~EngineAppWindow() override;

    void show() override;
    void close() override;
    void setCloseHandler(std::function<bool()> keepRunning) override;

private:
    static bool keepsRunning(void* self);

    std::function<bool()> m_keepRunning;
};
