/*
 * Forwards window calls to the engine and keeps the close handler here, because the engine is
 * given a plain function and a pointer to call it with.
 */
#include "platform/engine_app_window.h"

#include "ui_engine/ui_engine_app.h"

EngineAppWindow::~EngineAppWindow() {
    if (m_keepRunning)
        UiEngineAppSetCloseCallback(nullptr, nullptr);
}

void EngineAppWindow::show() {
    UiEngineAppShowWindow();
}

void EngineAppWindow::close() {
    // With the handler emptied, keepsRunning() answers false if the engine asks during this close.
    m_keepRunning = nullptr;
    UiEngineAppCloseWindow();
}

void EngineAppWindow::setCloseHandler(std::function<bool()> keepRunning) {
    m_keepRunning = std::move(keepRunning);
    if (m_keepRunning)
        UiEngineAppSetCloseCallback(&EngineAppWindow::keepsRunning, this);
    else
        UiEngineAppSetCloseCallback(nullptr, nullptr);
}

bool EngineAppWindow::keepsRunning(void* self) {
    const auto* window = static_cast<const EngineAppWindow*>(self);
    return window->m_keepRunning && window->m_keepRunning();
}
