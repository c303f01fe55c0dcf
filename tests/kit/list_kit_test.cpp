/*
 * Drives a swipeable page strip, a pull-to-refresh list and a wrapping layout with synthetic
 * input, and checks where they end up. The strip and the tab bar meet in a shared controller:
 * input on either changes its index, and the pages then slide until the current one lies at x = 0.
 * State that changes at once is compared directly, while positions at the end of a slide are
 * polled with QTRY macros, which keep the event loop running. The refresh test holds its handler
 * open with a coroutine waiting for a signal, so the busy state lasts until the test emits it.
 */
#include "core/theme.h"
#include "core/ui/flow_layout.h"
#include "core/ui/refreshable_list.h"
#include "core/ui/swipe_pages.h"
#include "core/ui/tab_bar.h"
#include "core/ui/tab_controller.h"
#include "support/posted_events.h"
#include "support/screen_helpers.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qcoro/qcorosignal.h>

namespace {

// The model is a child of the view and goes with it, but the view itself has no parent, so the
// caller has to hand it to an owner.
QListView* newList(int rows) {
    auto* view = new QListView;
    QStringList entries;
    for (int i = 0; i < rows; ++i)
        entries.append(QStringLiteral("row %1").arg(i));
    view->setModel(new QStringListModel(entries, view));
    return view;
}

// A gate that a refresh handler waits at until the test opens it.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A QCoro task runs on call up to its first suspension, so the gate is already being listened to
// when this returns. A signal emitted before the call would be missed.
QCoro::Task<> waitAt(Gate* gate) {
    co_await qCoro(gate, &Gate::opened);
}

} // namespace

class ListKitTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test function, so the theme is in place before a test builds its
    // widgets.
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }

    void tabTapSlidesThePagesThere() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        TabController controller(3);
        auto* bar = new TabBar(&controller, {"One", "Two", "Three"});
        auto* pages = new SwipePages(&controller);
        for (int i = 0; i < 3; ++i)
            pages->addPage(new QWidget);
        layout->addWidget(bar);
        layout->addWidget(pages);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->tab(2)->accessibleName(), QStringLiteral("Three"));

        QTest::mouseClick(bar->tab(2), Qt::LeftButton);
        QCOMPARE(controller.index(), 2);
        // Must be checked before the event loop runs again: the index changes at once, but the
        // slide is still under way.
        QVERIFY(controller.isMoving());
        QTRY_COMPARE(pages->page(2)->x(), 0);
        // Pages lie side by side, so with page 2 at x = 0, page 0 is two page widths to the left.
        QCOMPARE(pages->page(0)->x(), -2 * pages->width());
        QVERIFY(bar->tab(2)->isChecked() && !bar->tab(0)->isChecked());
    }

    // The pages are 300 wide, so -150 is half a width and turns the page, while -50 is a sixth and
    // does not. The flick row has the same -50 but no pause before the release, and there the page
    // does turn.
    void dragOnAPageTurnsIt_data() {
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<int>("index");
        // Held still for longer than a flick's pause: the drag's distance decides.
        const int held = SwipePages::kFlickPauseMs + 50;
        QTest::newRow("long drag to the left") << QPoint(-150, 10) << 6 << held << 0 << 1;
        QTest::newRow("long drag to the right") << QPoint(150, 0) << 6 << held << 1 << 0;
        QTest::newRow("short slow drag springs back") << QPoint(-50, 0) << 5 << held << 0 << 0;
        QTest::newRow("quick flick") << QPoint(-50, 0) << 2 << 0 << 0 << 1;
        QTest::newRow("upright drag is the page's") << QPoint(-40, 150) << 6 << held << 0 << 0;
        QTest::newRow("nothing before the first") << QPoint(200, 0) << 6 << held << 0 << 0;
    }

    void dragOnAPageTurnsIt() {
        QFETCH(QPoint, by);
        QFETCH(int, steps);
        QFETCH(int, pauseMs);
        QFETCH(int, startIndex);
        QFETCH(int, index);
        TabController controller(3);
        SwipePages pages(&controller);
        // Each page is busy with widgets of its own: a button and a list.
        QList<QPushButton*> buttons;
        for (int i = 0; i < 3; ++i) {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            buttons.append(new QPushButton(QStringLiteral("Press")));
            layout->addWidget(buttons.last());
            layout->addWidget(newList(5));
            pages.addPage(page);
        }
        controller.setIndex(startIndex, false);
        pages.resize(300, 400);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        QSignalSpy clicked(buttons[startIndex], &QPushButton::clicked);

        // The drag starts on a child button, not on the strip itself, so the strip has to take
        // over a press that a page's own widget received first.
        drag(buttons[startIndex], QPoint(20, 10), by, steps, pauseMs);
        QCOMPARE(controller.index(), index);
        // Covers both endings: a turned page slides in, and an unturned one springs back to 0.
        QTRY_COMPARE(pages.page(index)->x(), 0);
        // The press that became a drag clicked nothing and left nothing pressed.
        if (index != startIndex) {
            QCOMPARE(clicked.count(), 0);
            QVERIFY(!buttons[startIndex]->isDown());
        }
    }

    void sidewaysScrollTurnsOnePagePerGesture() {
        TabController controller(3);
        SwipePages pages(&controller);
        for (int i = 0; i < 3; ++i)
            pages.addPage(newList(3));
        pages.resize(300, 300);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        QWidget* target = static_cast<QListView*>(pages.page(0))->viewport();
        const auto scroll = [&](int dx) {
            // The event has a pixel delta but no angle delta and no scroll phase, so nothing in it
            // marks where a gesture begins or ends; time alone can tell.
            QWheelEvent wheel(QPointF(50, 50), target->mapToGlobal(QPointF(50, 50)), QPoint(dx, 0),
                              QPoint(), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
        };
        for (int i = 0; i < 5; ++i)
            scroll(-60); // one gesture, with its momentum
        // Five steps of -60 add up to -300, the full width, and still turn a single page.
        QCOMPARE(controller.index(), 1);
        // The gesture ends when the scrolling pauses.
        const auto* pause = pages.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        // The empty name matches any timer, and the search stays with direct children to leave out
        // timers inside the lists. Another QTimer directly under SwipePages could be found in its
        // place.
        QVERIFY(pause && pause->isActive());
        QTRY_VERIFY(!pause->isActive());
        // After the pause this one step counts as a new gesture and moves from page 1 to page 2.
        scroll(-130);
        QCOMPARE(controller.index(), 2);
    }

    void pullFromTheTopRefreshesUntilTheTaskCompletes_data() {
        QTest::addColumn<int>("pull");
        QTest::addColumn<int>("sideways");
        QTest::addColumn<bool>("scrolledDown");
        QTest::addColumn<bool>("refreshes");
        // Pulls are given relative to the trigger distance, so the rows keep their meaning when
        // that constant changes.
        QTest::newRow("far enough") << RefreshableList::kTriggerDistance + 20 << 0 << false << true;
        QTest::newRow("not far enough")
            << RefreshableList::kTriggerDistance - 30 << 0 << false << false;
        QTest::newRow("not at the top")
            << RefreshableList::kTriggerDistance + 20 << 0 << true << false;
        QTest::newRow("sideways first") << 30 << 120 << false << false;
    }

    void pullFromTheTopRefreshesUntilTheTaskCompletes() {
        QFETCH(int, pull);
        QFETCH(int, sideways);
        QFETCH(bool, scrolledDown);
        QFETCH(bool, refreshes);
        // 200 rows overflow the 300-pixel height, which gives the scroll bar a range for the "not
        // at the top" row.
        QListView* view = newList(200);
        RefreshableList list(view);
        Gate gate;
        int runs = 0;
        // The returned task stays pending until the gate opens, and the list must count as
        // refreshing for just that long.
        list.setOnRefresh([&] {
            ++runs;
            return waitAt(&gate);
        });
        list.resize(300, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        if (scrolledDown)
            view->verticalScrollBar()->setValue(40);
        QSignalSpy clicked(view, &QListView::clicked);

        // Moves come in small steps, the first of them deciding the direction.
        QWidget* viewport = view->viewport();
        const QPoint from(100, 20);
        const QPointF start = viewport->mapToGlobal(QPointF(from));
        sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            sendMouse(viewport, QEvent::MouseMove, start + QPointF(QPoint(sideways, pull) * i / 8),
                      Qt::LeftButton);
        // The indicator must already show during the pull, before the button is released.
        if (refreshes)
            QVERIFY(list.isIndicatorShown());
        sendMouse(viewport, QEvent::MouseButtonRelease, start + QPointF(sideways, pull),
                  Qt::NoButton);

        // Compared without waiting: the handler must have been started by the time the release has
        // been sent.
        QCOMPARE(runs, refreshes ? 1 : 0);
        QCOMPARE(list.isRefreshing(), refreshes);
        QCOMPARE(list.isIndicatorShown(), refreshes);
        if (refreshes) {
            QCOMPARE(clicked.count(), 0);
            // Another pull while refreshing starts nothing.
            drag(viewport, from, QPoint(0, pull), 8, 0);
            QCOMPARE(runs, 1);
            QVERIFY(deliverPostedEvents());
            QVERIFY(list.isIndicatorShown());
            // Resumes the waiting coroutine, which completes the task; the list may notice this
            // through the event loop, hence the polling below.
            emit gate.opened();
            QTRY_VERIFY(!list.isRefreshing());
            QVERIFY(!list.isIndicatorShown());
        }
    }

    void flowLayoutWrapsOntoAsManyRowsAsNeeded_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::newRow("all in one row") << 700 << 1;
        QTest::newRow("two per row") << 250 << 3;
        QTest::newRow("narrower than one") << 60 << 6;
    }

    void flowLayoutWrapsOntoAsManyRowsAsNeeded() {
        QFETCH(int, width);
        QFETCH(int, rows);
        QWidget holder;
        auto* flow = new FlowLayout(&holder, 8);
        for (int i = 0; i < 6; ++i) {
            auto* chip = new QWidget;
            chip->setFixedSize(100, 30);
            flow->addWidget(chip);
        }
        // Rows are 30 high with 8 between them. At width 250 two chips take 208 and a third would
        // need 316, so six chips make three rows: 90 + 16 = 106. At width 60 even one chip is too
        // wide, and each still gets its own row: 180 + 40 = 220.
        QCOMPARE(flow->heightForWidth(width), rows * 30 + (rows - 1) * 8);
    }
};

// The moc output is included below because classes with Q_OBJECT are defined in this source file,
// and it needs their full definitions above it.
QTEST_MAIN(ListKitTest)
#include "list_kit_test.moc"
