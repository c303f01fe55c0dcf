#pragma once

#include <QPointer>
#include <QWidget>

namespace ui_engine {

// The view: holds the application's root widget, filling it, and passes keyboard focus on to it.
class EngineView final : public QWidget {
    Q_OBJECT

public:
    explicit EngineView(QWidget* root);
    // Stops hearing of focus changes before the children go: deleting a child with the focus
    // moves it, while this is no longer a whole EngineView.
    ~EngineView() override;

    [[nodiscard]] QWidget* root() const { return root_; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void rememberFocus(QWidget* now);

    QPointer<QWidget> root_;
    // Where the focus was inside the view, to return it there when the view gets it back.
    QPointer<QWidget> lastFocus_;
};

} // namespace ui_engine
