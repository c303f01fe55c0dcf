#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>

class Button;
class QLabel;
class QPropertyAnimation;
class QTimer;

// A short message at the bottom of the window, drawn inside it. One at a time per window: a new
// message replaces the one shown, since the newest feedback is the one that matters.
class SnackBar : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static constexpr int kMinHeight = 48;
    static constexpr int kMaxWidth = 560;
    static constexpr int kMargin = 16;
    static constexpr int kHorizontalPadding = 16;
    static constexpr int kVerticalPadding = 14;
    static constexpr qreal kRadius = 4;
    static constexpr int kElevation = 3;
    static constexpr int kEnterMs = 250;
    static constexpr int kExitMs = 200;

    // Shows `text` (plain text) at the bottom of the window holding `anyWidgetInWindow`, in place
    // of any snack bar shown there, for `duration`; a duration of zero or less keeps it until it
    // is dismissed or replaced. The snack bar belongs to the window and deletes itself when done.
    static QPointer<SnackBar> showMessage(QWidget* anyWidgetInWindow, const QString& text,
                                          const QColor& background = defaultBackground(),
                                          std::chrono::milliseconds duration = kDefaultDuration);
    [[nodiscard]] static QColor defaultBackground();

    [[nodiscard]] QString text() const;
    // Replaces the message in place (a progress that moves on), and tells screen readers.
    void setText(const QString& text);
    // Lets Tab reach the message, for one that stays while work goes on.
    void setMessageFocusable();
    [[nodiscard]] QColor background() const { return m_background; }
    [[nodiscard]] std::chrono::milliseconds duration() const { return m_duration; }

    // A text button after the message. Triggering it emits actionTriggered and dismisses.
    void setAction(const QString& label);
    [[nodiscard]] Button* actionButton() const { return m_action; }

    // Slides out, then deletes itself.
    void dismiss();
    // The bar inside the room the widget keeps for its shadow.
    [[nodiscard]] QRect barRect() const;

signals:
    void actionTriggered();
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SnackBar(QWidget* window, const QString& text, const QColor& background,
             std::chrono::milliseconds duration);
    void popUp();
    void removeNow();
    void place();
    [[nodiscard]] QRect restingGeometry() const;
    // The widget reaches past the bar by this much, to hold the bar's shadow.
    [[nodiscard]] static QMargins shadowRoom();

    QPointer<QWidget> m_window;
    QLabel* m_message;
    Button* m_action = nullptr;
    QColor m_background;
    std::chrono::milliseconds m_duration;
    QTimer* m_timer;
    QPropertyAnimation* m_slide;
    bool m_leaving = false;
    bool m_removed = false;
};
