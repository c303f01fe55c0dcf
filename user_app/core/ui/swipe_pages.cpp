/*
 * Places pages by the TabController's fractional position and turns drags and sideways scrolls
 * into changes of it. An event filter on the application sees mouse and wheel events before the
 * pages' widgets do. A drag goes from Undecided to Sideways or NotOurs, moves the position through
 * setDragPosition() and ends in settle(), which picks an index; a scroll adds up until it sets an
 * index directly. The pages then move when positionChanged calls layoutPages(). The controller
 * must not be null.
 */
#include "core/ui/swipe_pages.h"

#include "core/ui/tab_controller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

SwipePages::SwipePages(TabController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_scrollPause(new QTimer(this)) {
    m_scrollPause->setSingleShot(true);
    m_scrollPause->setInterval(kScrollPauseMs);
    // Once sideways scrolling has paused, the next event counts as a new gesture with a fresh sum.
    connect(m_scrollPause, &QTimer::timeout, this, [this] {
        m_scrolled = 0;
        m_scrollSpent = false;
    });
    connect(m_controller, &TabController::positionChanged, this, &SwipePages::layoutPages);
    // The pages' own widgets take the presses, so the gesture is watched on their way there.
    qApp->installEventFilter(this);
}

SwipePages::~SwipePages() {
    qApp->removeEventFilter(this);
}

void SwipePages::addPage(QWidget* page) {
    page->setParent(this);
    m_pages.append(page);
    layoutPages();
    page->show();
}

void SwipePages::resizeEvent(QResizeEvent*) {
    layoutPages();
}

void SwipePages::layoutPages() {
    const qreal position = m_controller->position();
    // At position 0.25 and width 400, page 0 lies at x = -100 and page 1 at x = 300.
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setGeometry(int(std::lround((i - position) * width())), 0, width(), height());
}

bool SwipePages::isOnAPage(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the whole application's events, also those of objects that are no widgets. A
    // dialog opened from a page is a window of its own and does not count.
    return widget && isVisible() && isAncestorOf(widget);
}

bool SwipePages::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // The release made in handleMouse() passes through this filter too; the flag lets it
        // through to the widget instead of ending the drag.
        return !m_synthesizing && handleMouse(watched, event);
    case QEvent::Wheel:
        return isOnAPage(watched) && handleWheel(watched, event);
    default:
        return false;
    }
}

bool SwipePages::handleMouse(QObject* watched, QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF global = mouse->globalPosition();
    if (event->type() == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton || !isOnAPage(watched)) {
            m_drag = Drag::None;
            return false;
        }
        m_drag = Drag::Undecided;
        m_pressReceiver = static_cast<QWidget*>(watched);
        m_pressPos = m_lastPos = global;
        m_pressIndex = m_controller->index();
        m_velocity = 0;
        m_lastMove.start();
        return false;
    }
    // A press is delivered once, but its moves may reach several widgets on their way up.
    if (watched != m_pressReceiver || m_drag == Drag::None || m_drag == Drag::NotOurs)
        return false;

    if (event->type() == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF moved = global - m_pressPos;
        if (m_drag == Drag::Undecided) {
            // Until the drag distance is reached the page still gets every move, so that a plain
            // click works as usual.
            if (moved.manhattanLength() < QApplication::startDragDistance())
                return false;
            // A tie between the directions goes to the page. Ruling out a zero width here also
            // protects the division further down.
            if (std::abs(moved.x()) <= std::abs(moved.y()) || width() <= 0) {
                m_drag = Drag::NotOurs;
                return false;
            }
            m_drag = Drag::Sideways;
            // The page's widget saw a press that is no longer a click: end it away from
            // everything, so that no button stays down and no row is clicked.
            m_synthesizing = true;
            QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6),
                               Qt::LeftButton, Qt::NoButton, mouse->modifiers());
            QApplication::sendEvent(m_pressReceiver, &cancel);
            m_synthesizing = false;
        }
        // At least 1 ms, since two moves can arrive within the same millisecond and the time is a
        // divisor.
        const qint64 elapsed = std::max<qint64>(1, m_lastMove.restart());
        m_velocity = (m_lastPos.x() - global.x()) / qreal(elapsed);
        m_lastPos = global;
        // Dragging 100 pixels left from page 1 at width 400 gives 1 + 0.25 = 1.25.
        m_controller->setDragPosition(m_pressIndex - moved.x() / width());
        return true;
    }

    // Release.
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool ours = m_drag == Drag::Sideways;
    m_drag = Drag::None;
    if (!ours)
        return false;
    // The velocity is that of the last move alone, so it means nothing once the pointer has
    // rested.
    settle(m_lastMove.elapsed() > kFlickPauseMs ? 0 : m_velocity);
    // The widget already got its release when the drag turned sideways and must not see a second
    // one.
    return true;
}

void SwipePages::settle(qreal velocity) {
    const qreal position = m_controller->position();
    const qreal moved = position - m_pressIndex;
    int target = m_pressIndex;
    // A flick outranks distance, so flicking back after a long drag goes by the flick. Without
    // one, 1.25 from page 1 returns to 1, while 1.35 goes on to 2.
    if (velocity > kFlickSpeed)
        target = m_pressIndex + 1;
    else if (velocity < -kFlickSpeed)
        target = m_pressIndex - 1;
    else if (std::abs(moved) > kTurnFraction)
        target = m_pressIndex + (moved > 0 ? 1 : -1);
    m_controller->setIndex(target);
}

bool SwipePages::handleWheel(QObject* watched, QEvent* event) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const bool pixels = !wheel->pixelDelta().isNull();
    const QPoint delta = pixels ? wheel->pixelDelta() : wheel->angleDelta();
    // Mostly upright scrolls, and ties, pass on to the page.
    if (std::abs(delta.x()) <= std::abs(delta.y()))
        return false;
    // A page that scrolls sideways itself keeps its scrolls.
    for (auto* widget = qobject_cast<QWidget*>(watched); widget && widget != this;
         widget = widget->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            if (area->horizontalScrollBar()->maximum() > 0)
                return false;

    // Restarted by each sideways event, so a long scroll with its momentum remains one gesture and
    // turns one page at most.
    m_scrollPause->start();
    if (m_scrollSpent)
        return true;
    m_scrolled += delta.x();
    // Three touchpad deltas of -50 add up to -150, which passes 120 and brings the next page.
    const int needed = pixels ? kScrollPixels : kScrollAngle;
    if (std::abs(m_scrolled) >= needed) {
        // Content moves with the fingers: scrolling leftwards brings the next page.
        m_controller->setIndex(m_controller->index() + (m_scrolled < 0 ? 1 : -1));
        m_scrollSpent = true;
        m_scrolled = 0;
    }
    return true;
}
