/*
 * Sends synthetic mouse events to a widget whose events pass through a DragGesture first, and
 * checks who ends up owning the drag. Each table row gives the gesture's settings, a press and a
 * list of moves, with the state expected after the last move. One test body replays the row as
 * press, moves and release, then compares the state, what the widget itself still received and
 * which callbacks ran. The state is read before the release, because the release ends the gesture.
 */
#include "core/ui/drag_gesture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(DragGesture::Axis)
Q_DECLARE_METATYPE(DragGesture::Direction)
Q_DECLARE_METATYPE(DragGesture::State)

namespace {

// A widget that takes presses itself, with its events passed through a gesture first, as the
// kit's widgets pass their lists' and pages' events.
class Child : public QWidget {
public:
    explicit Child(DragGesture& gesture)
        : m_gesture(gesture) {
        setMouseTracking(true); // moves with no button held reach it too
        installEventFilter(this);
    }

    QList<QPointF> moves;    // where the moves that reached it were, global
    QList<QPointF> releases; // where its presses ended, local

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A true result stops the event here, so moves and releases hold only what the gesture let
        // through or sent itself.
        return m_gesture.filter(watched, event);
    }
    void mouseMoveEvent(QMouseEvent* event) override { moves.append(event->globalPosition()); }
    void mouseReleaseEvent(QMouseEvent* event) override { releases.append(event->position()); }

private:
    // Held by reference, so the gesture has to outlive the widget; the test declares it first and
    // so destroys it last.
    DragGesture& m_gesture;
};

// Delivers one event synchronously, so its effects can be checked on the next line. The local
// position is worked out from the global one; buttons is what is held after the event, hence none
// for the release of a single button.
void send(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class DragGestureTest : public QObject {
    Q_OBJECT

private slots:
    void decidesOnceWhoseTheDragIs_data() {
        QTest::addColumn<DragGesture::Axis>("axis");
        QTest::addColumn<DragGesture::Direction>("direction");
        QTest::addColumn<Qt::MouseButton>("pressed");
        QTest::addColumn<Qt::MouseButtons>("held");
        QTest::addColumn<bool>("mayStart");
        QTest::addColumn<bool>("mayTake");
        QTest::addColumn<QList<QPoint>>("moves"); // from the press
        QTest::addColumn<DragGesture::State>("state");

        using State = DragGesture::State;
        const auto across = DragGesture::Axis::Horizontal;
        const auto upright = DragGesture::Axis::Vertical;
        const auto both = DragGesture::Direction::Both;
        const auto positive = DragGesture::Direction::Positive;
        const auto negative = DragGesture::Direction::Negative;
        // The platform sets this distance, so the moves are built from it. With d = 10, {d - 3, 3}
        // travels 7 + 3 = 10 and just reaches it, while {d - 1, 0} stops at 9.
        const int d = QApplication::startDragDistance();
        const auto row = [](const char* name, DragGesture::Axis axis,
                            DragGesture::Direction direction, QList<QPoint> moves,
                            DragGesture::State state) {
            QTest::newRow(name) << axis << direction << Qt::LeftButton
                                << Qt::MouseButtons(Qt::LeftButton) << true << true << moves
                                << state;
        };
        // The travel counts in Manhattan length, and must reach the system's drag distance.
        row("short of the drag distance", across, both, {{d - 1, 0}}, State::Undecided);
        row("drag distance in Manhattan length", across, both, {{d - 3, 3}}, State::Ours);
        // The first move points across the axis but travels only d - 1, so nothing is decided; the
        // second is judged from the press, 2d left against d - 1 down, and goes along the axis.
        row("a short move leaves it open", across, negative, {{0, d - 1}, {-2 * d, d - 1}},
            State::Ours);
        // Strictly along the axis, in a direction taken.
        row("diagonal", across, both, {{d, d}}, State::NotOurs);
        row("either way", across, both, {{-d, 1}}, State::Ours);
        row("down, taken", upright, positive, {{1, d}}, State::Ours);
        row("up, not taken", upright, positive, {{0, -d}}, State::NotOurs);
        row("across the axis", upright, positive, {{d, 1}}, State::NotOurs);
        row("left, taken", across, negative, {{-d, 0}}, State::Ours);
        row("right, not taken", across, negative, {{d, 0}}, State::NotOurs);
        // Decided once.
        row("along after across", upright, positive, {{d, 0}, {0, 5 * d}}, State::NotOurs);
        // The second move is mostly upright, yet the drag stays the gesture's and reports d, its
        // horizontal part.
        row("across after along", across, both, {{d, 0}, {d, 5 * d}}, State::Ours);

        const QList<QPoint> along{{2 * d, 0}};
        const Qt::MouseButtons left(Qt::LeftButton);
        QTest::newRow("right button")
            << across << both << Qt::RightButton << Qt::MouseButtons(Qt::RightButton) << true
            << true << along << State::Idle;
        // The press starts the gesture, but moves without the button held decide nothing, even at
        // twice the drag distance.
        QTest::newRow("moves with no button held")
            << across << both << Qt::LeftButton << Qt::MouseButtons() << true << true << along
            << State::Undecided;
        QTest::newRow("owner does not start")
            << across << both << Qt::LeftButton << left << false << true << along << State::Idle;
        // Here the refusal comes when the drag is decided, not at the press, so the state is
        // NotOurs rather than Idle and declined is expected once.
        QTest::newRow("owner does not take")
            << across << both << Qt::LeftButton << left << true << false << along << State::NotOurs;
    }

    void decidesOnceWhoseTheDragIs() {
        QFETCH(DragGesture::Axis, axis);
        QFETCH(DragGesture::Direction, direction);
        QFETCH(Qt::MouseButton, pressed);
        QFETCH(Qt::MouseButtons, held);
        QFETCH(bool, mayStart);
        QFETCH(bool, mayTake);
        QFETCH(QList<QPoint>, moves);
        QFETCH(DragGesture::State, state);
        int declined = 0;
        QList<qreal> moved;
        QList<qreal> released;
        DragGesture gesture(axis, direction,
                            {
                                .mayStart = [&](QObject*, const QMouseEvent&) { return mayStart; },
                                .mayTake = [&] { return mayTake; },
                                .declined = [&] { ++declined; },
                                .moved = [&](qreal offset) { moved.append(offset); },
                                .released = [&](qreal offset) { released.append(offset); },
                            });
        Child child(gesture);
        const QPointF press(200, 100);
        const auto along = [&](QPoint move) {
            return axis == DragGesture::Axis::Horizontal ? move.x() : move.y();
        };

        send(&child, QEvent::MouseButtonPress, press, pressed, pressed);
        // Every move is an offset from the press, not from the move before.
        for (const QPoint move : moves)
            send(&child, QEvent::MouseMove, press + move, Qt::NoButton, held);
        QCOMPARE(gesture.state(), state);
        const bool ours = state == DragGesture::State::Ours;
        QCOMPARE(gesture.isOurs(), ours);
        // Once the gesture's, the press ended away from everything and the moves stay with it.
        QCOMPARE(child.releases, ours ? QList<QPointF>{QPointF(-1e6, -1e6)} : QList<QPointF>());
        QCOMPARE(!child.moves.isEmpty() && child.moves.last() == press + moves.last(), !ours);
        if (ours)
            QCOMPARE(moved.last(), qreal(along(moves.last())));

        send(&child, QEvent::MouseButtonRelease, press + moves.last(), pressed, Qt::NoButton);
        QVERIFY(!gesture.isOurs());
        QCOMPARE(released, ours ? QList<qreal>{qreal(along(moves.last()))} : QList<qreal>());
        // One release either way: the far-away one sent when the gesture took over, with the real
        // one kept back, or the real one alone.
        QCOMPARE(child.releases.size(), 1);
        const bool started = state != DragGesture::State::Idle;
        // A gesture still Undecided at the release counts as declined too; one that never left
        // Idle had nothing to decline.
        QCOMPARE(declined, started && !ours ? 1 : 0);
    }
};

QTEST_MAIN(DragGestureTest)
#include "drag_gesture_test.moc"
