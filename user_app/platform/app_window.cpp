/*
 * Holds the one registered window in a function-local static, so instance() has an object to
 * return even before setInstance() has been called.
 */
#include "platform/app_window.h"

namespace {

class NoAppWindow final : public AppWindow {
public:
    void show() override {}
    void close() override {}
    void setCloseHandler(std::function<bool()>) override {}
};

std::unique_ptr<AppWindow>& registered() {
    static std::unique_ptr<AppWindow> window = std::make_unique<NoAppWindow>();
    return window;
}

} // namespace

AppWindow& AppWindow::instance() {
    return *registered();
}

void AppWindow::setInstance(std::unique_ptr<AppWindow> window) {
    // The previous window is destroyed here, ending references taken from instance(); null brings
    // back the do-nothing one.
    registered() = window ? std::move(window) : std::make_unique<NoAppWindow>();
}
