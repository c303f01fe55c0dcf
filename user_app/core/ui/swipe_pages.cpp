/*
 * Lays pages side by side and turns them by a horizontal drag or a sideways scroll. Both inputs
 * only set the controller's position or index, and its positionChanged signal brings
 * layoutPages(), which moves the pages. A drag goes from mayStart() through dragTo() to settle(),
 * which share the index held at the press. Wheel events go to handleWheel(), which turns at most
 * one page until the scrolling pauses.
 */
#include "core/ui/swipe_pages.h"

#include "core/ui/tab_controller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

// A drag is not taken at zero width, because dragTo() divides by the width.
SwipePages::SwipePages(TabController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_drag(DragGesture::Axis::Horizontal, DragGesture::Direction::Both,
             {
                 .mayStart = std::bind_front(&SwipePages::mayStart, this),
                 .mayTake = [this] { return width() > 0; },
                 .moved = std::bind_front(&SwipePages::dragTo, this),
                 .released = [this](qreal) { settle(); },
             })
    , m_scrollPause(new QTimer(this)) {
    m_scrollPause->setSingleShot(true);
    m_scrollPause->setInterval(kScrollPauseMs);
    // The timer restarts with each sideways scroll handled, so it fires only after a pause; the
    // next scroll then counts from zero.
    connect(m_scrollPause, &QTimer::timeout, this, [this] {
        m_scrolled = 0;
        m_scrollSpent = false;
    });
    connect(m_controller, &TabController::positionChanged, this, &SwipePages::layoutPages);
    // The pages' own widgets take the presses, so the gesture is watched on their way there.
    qApp->installEventFilter(this);
}

SwipePages::~SwipePages() {
    // The application outlives this widget, so the filter goes before the members it uses.
    qApp->removeEventFilter(this);
}

void SwipePages::addPage(QWidget* page) {
    page->setParent(this);
    m_pages.append(page);
    layoutPages();
    // Setting a parent hides a widget, so the page is shown again, once it has its place.
    page->show();
}

void SwipePages::resizeEvent(QResizeEvent*) {
    layoutPages();
}

// At position 1.25 and a width of 400, page 1 lies at -100 and page 2 at 300.
void SwipePages::layoutPages() {
    const qreal position = m_controller->position();
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setGeometry(int(std::lround((i - position) * width())), 0, width(), height());
}

// The application's filter sees events of all its objects, so those that are not widgets inside
// this one, in the same window, are turned down here.
bool SwipePages::isOnAPage(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && isVisible() && isAncestorOf(widget);
}

bool SwipePages::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel)
        return isOnAPage(watched) && handleWheel(watched, event);
    return m_drag.filter(watched, event);
}

bool SwipePages::mayStart(QObject* watched, const QMouseEvent&) {
    if (!isOnAPage(watched))
        return false;
    m_pressIndex = m_controller->index();
    return true;
}

void SwipePages::dragTo(qreal offset) {
    // The offset counts from the press, so the base is the index kept then. From page 1 at a width
    // of 400, an offset of -100 gives 1.25.
    m_controller->setDragPosition(m_pressIndex - offset / width());
}

void SwipePages::settle() {
    // Towards the left, the next page.
    const qreal velocity = -m_drag.flickVelocity(kFlickPauseMs);
    const qreal position = m_controller->position();
    const qreal moved = position - m_pressIndex;
    // A fast flick decides by its direction alone; a slower release turns only past kTurnFraction
    // of a page. The target is at most one page from where the press began.
    int target = m_pressIndex;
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
    // Pixel deltas are used where the device gives them, else wheel angles; the units differ, so
    // each has its own threshold.
    const bool pixels = !wheel->pixelDelta().isNull();
    const QPoint delta = pixels ? wheel->pixelDelta() : wheel->angleDelta();
    // Scrolls that are mainly vertical, or equally both, stay with the page.
    if (std::abs(delta.x()) <= std::abs(delta.y()))
        return false;
    // A page that scrolls sideways itself keeps its scrolls.
    for (auto* widget = qobject_cast<QWidget*>(watched); widget && widget != this;
         widget = widget->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            if (area->horizontalScrollBar()->maximum() > 0)
                return false;

    // Restarted even after the page has turned, so the tail of a long scroll is swallowed rather
    // than turning another page.
    m_scrollPause->start();
    if (m_scrollSpent)
        return true;
    // The sum is signed, so moving back cancels what was scrolled before.
    m_scrolled += delta.x();
    const int needed = pixels ? kScrollPixels : kScrollAngle;
    if (std::abs(m_scrolled) >= needed) {
        // Content moves with the fingers: scrolling leftwards brings the next page.
        m_controller->setIndex(m_controller->index() + (m_scrolled < 0 ? 1 : -1));
        m_scrollSpent = true;
        m_scrolled = 0;
    }
    return true;
}
