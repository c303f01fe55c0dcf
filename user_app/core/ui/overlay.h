#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <coroutine>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QPainter;

// A dimming barrier over the whole window with a panel on it: the base of dialogs and bottom
// sheets, which live inside the window rather than in native windows of their own. It reports
// true, false or no result; a click on the barrier or Escape closes it with no result. It belongs
// to the window, not to whoever opened it, and deletes itself once closed.
class Overlay : public QWidget {
    Q_OBJECT

public:
    using Result = std::optional<bool>;

    static constexpr qreal kScrimOpacity = 0.32;

    // Covers the window that holds `anyWidgetInWindow`.
    explicit Overlay(QWidget* anyWidgetInWindow);
    ~Overlay() override;

    // Shows the barrier and the panel and moves the focus into the panel.
    void open();
    // Opens, and completes with the result once closed, or with no result if the overlay is
    // destroyed first (its window closed). It resumes the awaiting coroutine from the event loop,
    // never inside the click that closed it. The task holds no pointer to the overlay: an opener
    // checks its own QPointer after the co_await.
    [[nodiscard]] QCoro::Task<std::optional<bool>> exec();
    // Closes with `result`: emits finished once, gives the focus back, deletes itself later.
    void done(std::optional<bool> result);

    [[nodiscard]] bool isFinished() const { return m_finished; }
    [[nodiscard]] std::optional<bool> result() const { return m_result; }
    // Holds the overlay's content. Give it a layout.
    [[nodiscard]] QWidget* panel() const { return m_panel; }

signals:
    void finished(std::optional<bool> result);

protected:
    // Where the panel goes inside `area`, the overlay's rectangle. Centred at its size hint
    // unless overridden.
    [[nodiscard]] virtual QRect panelGeometry(const QRect& area) const;
    // Paints the panel's background under its content; nothing unless overridden.
    virtual void paintPanel(QPainter& painter, const QRectF& rect);
    // How dark the barrier is now; kScrimOpacity unless overridden.
    [[nodiscard]] virtual qreal scrimOpacity() const { return kScrimOpacity; }
    // Places the panel again, after its content changed size.
    void relayout();

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::optional<bool>* slot;
    };
    class ResultAwaiter;

    static QCoro::Task<std::optional<bool>> awaitResult(QPointer<Overlay> overlay);
    void resumeWaiters();
    [[nodiscard]] bool takesTabFocus(const QWidget* widget) const;

    QPointer<QWidget> m_root;
    QWidget* m_panel;
    QPointer<QWidget> m_previousFocus;
    std::optional<bool> m_result;
    bool m_finished = false;
    bool m_barrierPressed = false;
    std::vector<Waiter> m_waiters;
};
