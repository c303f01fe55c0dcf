#pragma once

#include "platform/app_window.h"

#include <functional>

// The program's window as a test sees it: what was asked of it.
class RecordingAppWindow final : public AppWindow {
public:
    void show() override { ++shows; }
    void close() override { ++closes; }
    void setCloseHandler(std::function<bool()> keepRunning) override {
        closeHandler = std::move(keepRunning);
    }

    // The user closes the window: whether the program keeps running.
    [[nodiscard]] bool userCloses() const { return closeHandler && closeHandler(); }

    int shows = 0;
    int closes = 0;
    std::function<bool()> closeHandler;
};
