#include "core/ui/drag_gesture.h"

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <utility>

DragGesture::DragGesture(Axis axis, Direction direction, Handlers handlers)
    : m_axis(axis)
    , m_direction(direction)
    , m_handlers(std::move(handlers)) {}

bool DragGesture::filter(QObject* watched, QEvent* event) {
    if (m_cancelling)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    if (type == QEvent::MouseButtonPress)
        return press(watched, mouse);
    // A press is delivered once, but its moves may reach several widgets on their way up.
    if (watched != m_pressReceiver || m_state == State::Idle || m_state == State::NotOurs)
        return false;
    return type == QEvent::MouseMove ? move(mouse) : release(mouse);
}

bool DragGesture::press(QObject* watched, const QMouseEvent& mouse) {
    const bool mayStart = mouse.button() == Qt::LeftButton && m_handlers.mayStart(watched, mouse);
    m_state = mayStart ? State::Undecided : State::Idle;
    m_pressReceiver = watched;
    m_pressPos = m_lastPos = mouse.globalPosition();
    m_velocity = 0;
    m_lastMove.start();
    return false;
}

bool DragGesture::move(const QMouseEvent& mouse) {
    if (!(mouse.buttons() & Qt::LeftButton))
        return false;
    const QPointF global = mouse.globalPosition();
    const QPointF moved = global - m_pressPos;
    if (m_state == State::Undecided) {
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return false;
        if (!runsOurWay(moved) || (m_handlers.mayTake && !m_handlers.mayTake())) {
            m_state = State::NotOurs;
            if (m_handlers.declined)
                m_handlers.declined();
            return false;
        }
        m_state = State::Ours;
        cancelPress(mouse.modifiers());
    }
    const qint64 elapsed = std::max<qint64>(1, m_lastMove.restart());
    m_velocity = (along(global) - along(m_lastPos)) / qreal(elapsed);
    m_lastPos = global;
    m_handlers.moved(along(moved));
    return true;
}

bool DragGesture::release(const QMouseEvent& mouse) {
    if (mouse.button() != Qt::LeftButton)
        return false;
    const bool ours = m_state == State::Ours;
    m_state = State::Idle;
    if (!ours) {
        if (m_handlers.declined)
            m_handlers.declined();
        return false;
    }
    m_handlers.released(along(mouse.globalPosition() - m_pressPos));
    return true;
}

qreal DragGesture::flickVelocity(int pauseMs) const {
    return m_lastMove.elapsed() > pauseMs ? 0 : m_velocity;
}

bool DragGesture::runsOurWay(QPointF moved) const {
    const qreal forward = along(moved);
    const qreal across = m_axis == Axis::Horizontal ? moved.y() : moved.x();
    if (std::abs(forward) <= std::abs(across))
        return false;
    switch (m_direction) {
    case Direction::Positive:
        return forward > 0;
    case Direction::Negative:
        return forward < 0;
    case Direction::Both:
        break;
    }
    return true;
}

qreal DragGesture::along(QPointF point) const {
    return m_axis == Axis::Horizontal ? point.x() : point.y();
}

void DragGesture::cancelPress(Qt::KeyboardModifiers modifiers) {
    // The widget saw a press that is no longer a click: end it away from everything, so that no
    // button stays down and no row is clicked. The gesture lets its own release pass.
    m_cancelling = true;
    QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6),
                       Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(m_pressReceiver, &cancel);
    m_cancelling = false;
}
