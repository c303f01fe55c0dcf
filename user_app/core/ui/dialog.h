#pragma once

#include "core/ui/button.h"
#include "core/ui/overlay.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A dark dialog on the window's barrier: a title, content, and actions along the bottom edge.
// Each action closes it with its result; a click beside it or Escape closes it with no result.
class Dialog : public Overlay {
    Q_OBJECT

public:
    static constexpr qreal kRadius = 28;
    static constexpr int kMinWidth = 280;
    static constexpr int kMaxWidth = 560;
    static constexpr int kPadding = 24;
    static constexpr int kTitleGap = 16;
    static constexpr int kActionsGap = 24;
    static constexpr int kActionSpacing = 8;
    static constexpr int kWindowMargin = 56;
    static constexpr int kElevation = 3;

    explicit Dialog(QWidget* anyWidgetInWindow);

    void setTitle(const QString& title);
    // A plain-text message as the content.
    void setMessage(const QString& message);
    // Content of the opener's making, in place of the message. The dialog takes ownership.
    void setContent(QWidget* content);
    // Adds an action after those already added: add the confirming action last, so that it
    // sits nearest the trailing edge. Clicking it closes the dialog with `result`.
    Button* addAction(const QString& text, bool result, Button::Style style = Button::Style::Text);
    // Adds a button in the same row that leaves the dialog open: its owner acts on its clicks.
    Button* addButton(const QString& text, Button::Style style = Button::Style::Text);

    // A question with a cancelling and a confirming action, opened and awaited.
    [[nodiscard]] static QCoro::Task<std::optional<bool>>
    confirm(QWidget* anyWidgetInWindow, const QString& title, const QString& message,
            const QString& confirmText, const QString& cancelText);

protected:
    [[nodiscard]] QRect panelGeometry(const QRect& area) const override;
    void paintPanel(QPainter& painter, const QRectF& rect) override;

private:
    QVBoxLayout* m_layout;
    QLabel* m_title;
    QWidget* m_content = nullptr;
    QLabel* m_message = nullptr; // the content, when it is a plain message
    QHBoxLayout* m_actions;
};
