/*
 * Covers a window with a scrim and a panel, keeps keyboard focus inside, and hands one result to
 * signal handlers and awaiting coroutines. It moves one way: open shows it, done finishes it for
 * good, and later calls to either do nothing. Barrier clicks, Escape and a missing window all end
 * in done with no result. Waiters are resumed through the event loop, with their result copied out
 * first, so they can outlive the overlay.
 */
#include "core/ui/overlay.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <utility>

// Lives in the coroutine frame of awaitResult, so the address of its m_result stays valid while
// that coroutine is suspended.
class Overlay::ResultAwaiter {
public:
    explicit ResultAwaiter(QPointer<Overlay> overlay)
        : m_overlay(std::move(overlay)) {}

    // Avoids suspending when there is nothing to wait for: a destroyed overlay yields no result, a
    // finished one its stored result.
    bool await_ready() {
        if (!m_overlay)
            return true;
        m_result = m_overlay->m_result;
        return m_overlay->m_finished;
    }
    void await_suspend(std::coroutine_handle<> handle) {
        // The overlay is still there, as await_ready has just checked it. From here on the result
        // arrives through the pointer, not by reading the overlay again.
        m_overlay->m_waiters.push_back({handle, &m_result});
    }
    std::optional<bool> await_resume() const { return m_result; }

private:
    QPointer<Overlay> m_overlay;
    std::optional<bool> m_result;
};

// Parents itself to the top-level window, whichever widget was passed, so it can cover all of it.
// The two event filters follow the window's size and the panel's layout requests.
Overlay::Overlay(QWidget* anyWidgetInWindow)
    : QWidget(anyWidgetInWindow ? anyWidgetInWindow->window() : nullptr)
    , m_root(parentWidget())
    , m_panel(new QWidget(this)) {
    Q_ASSERT(m_root);
    setFocusPolicy(Qt::NoFocus);
    hide();
    m_panel->installEventFilter(this);
    if (m_root)
        m_root->installEventFilter(this);
}

// After done the waiter list is already empty, so this reaches only those still waiting.
Overlay::~Overlay() {
    // Destroyed without closing (its window went away): whoever waits gets no result.
    m_result.reset();
    resumeWaiters();
}

void Overlay::open() {
    if (m_finished)
        return;
    if (!m_root) {
        done(std::nullopt); // nothing to cover, and nobody may wait for ever
        return;
    }
    // Keeps the first focus widget from outside the overlay, so opening again does not replace it
    // with one of the overlay's own.
    if (!m_previousFocus && QApplication::focusWidget() &&
        !isAncestorOf(QApplication::focusWidget()))
        m_previousFocus = QApplication::focusWidget();
    setGeometry(m_root->rect());
    show();
    raise();
    relayout();
    // Must follow show, since only visible widgets qualify. If the panel has nothing to focus, the
    // overlay takes the focus itself so that Escape still reaches it.
    if (!focusNextPrevChild(true))
        setFocus(Qt::PopupFocusReason);
}

QCoro::Task<std::optional<bool>> Overlay::exec() {
    open();
    return awaitResult(this);
}

// Static and given a QPointer, so the coroutine does not depend on the overlay staying alive.
QCoro::Task<std::optional<bool>> Overlay::awaitResult(QPointer<Overlay> overlay) {
    co_return co_await ResultAwaiter(std::move(overlay));
}

void Overlay::done(std::optional<bool> result) {
    if (m_finished)
        return;
    // Set before hide and the focus change, so that a nested call to done returns at once and the
    // first result stands.
    m_finished = true;
    m_result = result;
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    resumeWaiters();
    // A handler of finished may delete the overlay, so members are out of reach until this pointer
    // is checked.
    const QPointer<Overlay> self(this);
    emit finished(result);
    if (self)
        deleteLater();
}

void Overlay::resumeWaiters() {
    // Emptying the list first ensures that no handle is resumed twice. The result is written now
    // because the overlay may be gone when the queued call runs.
    for (const Waiter& waiter : std::exchange(m_waiters, {})) {
        *waiter.slot = m_result;
        const std::coroutine_handle<> handle = waiter.handle;
        if (QCoreApplication* app = QCoreApplication::instance())
            // Never on the stack of the click or the destructor that closed the overlay.
            QMetaObject::invokeMethod(
                app, [handle] { handle.resume(); }, Qt::QueuedConnection);
        else
            handle.resume();
    }
}

QRect Overlay::panelGeometry(const QRect& area) const {
    // A panel that wants more than the area is cut to it: 600 wide in a window of 400 becomes 400.
    const QSize size = m_panel->sizeHint().boundedTo(area.size());
    QRect placed(QPoint(), size);
    placed.moveCenter(area.center());
    return placed;
}

void Overlay::paintPanel(QPainter&, const QRectF&) {}

void Overlay::relayout() {
    m_panel->setGeometry(panelGeometry(rect()));
    update();
}

// Only observes the events and lets them continue. Resizing to the window leads to relayout
// through resizeEvent, while a layout request from the panel calls it directly.
bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_root && event->type() == QEvent::Resize)
        setGeometry(m_root->rect());
    else if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::eventFilter(watched, event);
}

bool Overlay::takesTabFocus(const QWidget* widget) const {
    return widget && widget != this && isAncestorOf(widget) && widget->isEnabled() &&
           widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

// Walks the window's focus chain from the focused widget, or from the panel if focus is elsewhere,
// and skips whatever takesTabFocus rejects. A full circle ends the search; true then means that
// the starting widget is the sole candidate and keeps the focus.
bool Overlay::focusNextPrevChild(bool next) {
    // Tab cycles inside the overlay and never reaches the widgets under the barrier.
    QWidget* start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = m_panel;
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (takesTabFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate && candidate != start);
    return takesTabFocus(start);
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor scrim = palette().color(QPalette::Shadow);
    scrim.setAlphaF(static_cast<float>(scrimOpacity()));
    painter.fillRect(rect(), scrim);
    paintPanel(painter, m_panel->geometry());
}

void Overlay::resizeEvent(QResizeEvent*) {
    relayout();
}

// Remembers where the press began; the release closes the overlay only if both ends lie outside
// the panel.
void Overlay::mousePressEvent(QMouseEvent* event) {
    // Presses that the panel's content ignored bubble up here too: only the barrier dismisses.
    m_barrierPressed = !m_panel->geometry().contains(event->position().toPoint());
    event->accept();
}

void Overlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A drag that starts in the panel (selecting text) and ends on the barrier is no click on it.
    if (std::exchange(m_barrierPressed, false) &&
        !m_panel->geometry().contains(event->position().toPoint()))
        done(std::nullopt);
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        done(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void Overlay::wheelEvent(QWheelEvent* event) {
    // Nothing under the barrier scrolls.
    event->accept();
}
