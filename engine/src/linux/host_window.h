#pragma once

#include "application.h"
#include "ui_engine/ui_engine_linux.h"

#include <QPointer>
#include <QWidget>

namespace ui_engine {

// The top-level window of the Linux additions: hidden until shown, one child that fills it, and
// what happens to it reported through one callback.
class HostWindow final : public QWidget {
    Q_OBJECT

public:
    HostWindow(const QString& title, UiEngineLinuxWindowEventCallback callback, void* userData);
    ~HostWindow() override;

    [[nodiscard]] UiEngineLinuxWindowRef handle() {
        return reinterpret_cast<UiEngineLinuxWindowRef>(this);
    }

    void setChild(QWidget* child);
    void focusChild();
    void setDarkTitleBar(bool dark);
    // Reports the window's end, then deletes it now or, from inside its own event handling,
    // as soon as that returns.
    void destroyWindow(bool now);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void report(UiEngineLinuxWindowEvent event);

    ApplicationUse application_;
    UiEngineLinuxWindowEventCallback callback_;
    void* userData_;
    QPointer<QWidget> child_;
    bool destroyed_ = false;
    bool firstFrameShown_ = false;
};

} // namespace ui_engine
