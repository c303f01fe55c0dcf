#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QEvent;
class QMouseEvent;

// The kit's drag gestures over widgets that take presses themselves (a list's rows, a page's
// buttons): the owner passes the watched widgets' events through filter(). A left-button press
// that the owner allows leaves the drag undecided until the pointer has travelled the system's
// drag distance; the drag is then decided once. Along the axis, in a direction taken, it is the
// gesture's: the press on the widget is ended away from everything, so that it is no click, and
// the owner gets every move and the release, which the widget no longer sees. Any other drag
// belongs to the widget, and the gesture lets it pass until the next press.
class DragGesture {
public:
    enum class Axis { Horizontal, Vertical };
    // Along the axis: positive is rightwards or downwards, as Qt's coordinates go.
    enum class Direction { Both, Positive, Negative };
    enum class State { Idle, Undecided, Ours, NotOurs };

    struct Handlers {
        // On a left-button press on `watched`: whether a drag from there may be the gesture's.
        std::function<bool(QObject* watched, const QMouseEvent& press)> mayStart;
        // When the drag runs along the axis in a direction taken: the owner's last word. None
        // means yes.
        std::function<bool()> mayTake;
        // The press went to the widget after all: the drag ran otherwise, or let go undecided.
        std::function<void()> declined;
        // A move and the release of the gesture's own drag, with the travel along the axis since
        // the press.
        std::function<void(qreal offset)> moved;
        std::function<void(qreal offset)> released;
    };

    DragGesture(Axis axis, Direction direction, Handlers handlers);

    // True when the gesture takes `event` from `watched`.
    bool filter(QObject* watched, QEvent* event);
    // Ends the drag: the rest of it passes, up to the next press.
    void reset() { m_state = State::Idle; }

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isOurs() const { return m_state == State::Ours; }
    // Pixels per millisecond along the axis over the last move, or 0 when the pointer has
    // held still for longer than `pauseMs` since.
    [[nodiscard]] qreal flickVelocity(int pauseMs) const;

private:
    [[nodiscard]] bool press(QObject* watched, const QMouseEvent& mouse);
    [[nodiscard]] bool move(const QMouseEvent& mouse);
    [[nodiscard]] bool release(const QMouseEvent& mouse);
    [[nodiscard]] bool runsOurWay(QPointF moved) const;
    [[nodiscard]] qreal along(QPointF point) const;
    void cancelPress(Qt::KeyboardModifiers modifiers);

    Axis m_axis;
    Direction m_direction;
    Handlers m_handlers;
    State m_state = State::Idle;
    QPointer<QObject> m_pressReceiver;
    QPointF m_pressPos; // global
    QPointF m_lastPos;
    QElapsedTimer m_lastMove;
    qreal m_velocity = 0;
    bool m_cancelling = false;
};
