// The Linux additions: the top-level window, the keyboard focus of the view in it, the loop.

#include "support/engine_fixture.h"
#include "ui_engine/ui_engine_app.h"
#include "ui_engine/ui_engine_linux.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// The callback takes a plain function pointer and a void pointer, so record() is static and gets
// its Events back through `self`. The object passed to UiEngineLinuxWindowCreate must therefore
// live as long as events can arrive.
struct Events {
    QList<UiEngineLinuxWindowEvent> seen;
    bool focusOnActivation = false;

    static void record(UiEngineLinuxWindowRef window, UiEngineLinuxWindowEvent event, void* self) {
        auto* events = static_cast<Events*>(self);
        // Recorded before the host's reaction, so that an event raised from inside the focus call
        // would follow ACTIVATED in the list.
        events->seen << event;
        // What the host does.
        if (event == UI_ENGINE_LINUX_WINDOW_ACTIVATED && events->focusOnActivation)
            UiEngineLinuxWindowFocusChild(window);
    }
};

// The API hands out an opaque window reference, so the QWidget behind it is looked up by title;
// each window test uses a different title. Returns null when no top-level window matches.
QWidget* topLevelTitled(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == title)
            return widget;
    }
    return nullptr;
}

} // namespace

class LinuxWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each row, so that deletions one row left pending do not run during
    // the next.
    void cleanup() { flushDeferredDeletes(); }

    void endOfTheWindowIsReportedOnce_data();
    void endOfTheWindowIsReportedOnce();
    void focusGoesToTheViewAndStaysWhereTheUserLeftIt();
    void applicationDecidesWhetherTheCloseEndsTheWindow_data();
    void applicationDecidesWhetherTheCloseEndsTheWindow();
    void loopReturnsItsCodeWithLaterDeletesDone();
};

void LinuxWindowTest::endOfTheWindowIsReportedOnce_data() {
    QTest::addColumn<bool>("closedByUser");
    QTest::newRow("closed by the user") << true;
    QTest::newRow("destroyed by the host") << false;
}

// Both ways of ending the window must give the same result: one DESTROYED event, no event after
// it, and the widget deleted.
void LinuxWindowTest::endOfTheWindowIsReportedOnce() {
    QFETCH(bool, closedByUser);
    Events events;
    UiEngineLinuxWindowRef window =
        UiEngineLinuxWindowCreate("ending", 10, 10, 320, 200, &Events::record, &events);
    QVERIFY(window);
    // A QPointer turns null when its widget is deleted, so the last check can ask about the widget
    // without touching freed memory.
    QPointer<QWidget> widget = topLevelTitled("ending");
    QVERIFY(widget);
    QVERIFY(!widget->isVisible()); // hidden until shown
    int width = 0;
    int height = 0;
    UiEngineLinuxWindowGetClientSize(window, &width, &height);
    QCOMPARE(QSize(width, height), QSize(320, 200));
    UiEngineLinuxWindowShow(window);
    QVERIFY(QTest::qWaitForWindowExposed(widget));

    if (closedByUser)
        QVERIFY(widget->close());
    else
        UiEngineLinuxWindowDestroy(window);
    // Deletions still pending run before the count, so a second DESTROYED sent from there would be
    // counted too.
    flushDeferredDeletes();

    QCOMPARE(events.seen.count(UI_ENGINE_LINUX_WINDOW_DESTROYED), 1);
    QCOMPARE(events.seen.last(), UI_ENGINE_LINUX_WINDOW_DESTROYED);
    QVERIFY(!widget);
}

void LinuxWindowTest::focusGoesToTheViewAndStaysWhereTheUserLeftIt() {
    Project project(TEST_APP_PATH, "test_app_main");
    RunningEngine engine(project, 320, 200);
    QVERIFY(engine.controller);
    Events events;
    events.focusOnActivation = true;
    UiEngineLinuxWindowRef window =
        UiEngineLinuxWindowCreate("focus", 10, 10, 320, 200, &Events::record, &events);
    UiEngineLinuxWindowSetChild(
        window, UiEngineLinuxViewGetWidget(UiEngineViewControllerGetView(engine.controller)));
    // Focus is asked for before the window is shown, when nothing in it can hold the application's
    // focus yet; the first field must still have it once the window is active.
    UiEngineLinuxWindowFocusChild(window);
    UiEngineLinuxWindowShow(window);
    QWidget* host = topLevelTitled("focus");
    QVERIFY(host);
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host));

    auto* first = engine.root()->findChild<QLineEdit*>("firstField");
    auto* second = engine.root()->findChild<QLineEdit*>("secondField");
    QVERIFY(events.seen.contains(UI_ENGINE_LINUX_WINDOW_ACTIVATED));
    // Activation comes from the window system, so the focus may settle on a later turn of the
    // event loop; the check retries.
    QTRY_COMPARE(QApplication::focusWidget(), first);
    // The view fills the window.
    QCOMPARE(engine.view()->geometry(), host->rect());

    // The second field now has the focus. Another window takes the activation and gives it back,
    // so record() calls UiEngineLinuxWindowFocusChild again, and that must return to the second
    // field, not restart at the first.
    second->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host));
    QTRY_COMPARE(QApplication::focusWidget(), second);

    // Ended here, while the engine whose view is the window's child still exists; `engine` goes
    // only when the function returns.
    UiEngineLinuxWindowDestroy(window);
}

void LinuxWindowTest::applicationDecidesWhetherTheCloseEndsTheWindow_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept in the tray") << true;
    QTest::newRow("let close") << false;
}

void LinuxWindowTest::applicationDecidesWhetherTheCloseEndsTheWindow() {
    QFETCH(bool, keep);
    Project project(TEST_APP_PATH, "test_app_main");
    RunningEngine engine(project, 320, 200);
    QVERIFY(engine.controller);
    Events events;
    UiEngineLinuxWindowRef window =
        UiEngineLinuxWindowCreate("closing", 10, 10, 320, 200, &Events::record, &events);
    UiEngineLinuxWindowSetChild(
        window, UiEngineLinuxViewGetWidget(UiEngineViewControllerGetView(engine.controller)));
    UiEngineLinuxWindowShow(window);
    QPointer<QWidget> host = topLevelTitled("closing");
    QVERIFY(host && QTest::qWaitForWindowExposed(host));

    struct Answer {
        bool keep;
        int asked = 0;
    } answer{keep};
    // A lambda without captures converts to a function pointer, so the answer and its count travel
    // through `self`.
    UiEngineAppSetCloseCallback(
        [](void* self) {
            auto* given = static_cast<Answer*>(self);
            ++given->asked;
            return given->keep;
        },
        &answer);
    // True from the callback means keep: with `keep` true close() must return false, and with
    // `keep` false it must return true.
    QCOMPARE(host->close(), !keep);
    flushDeferredDeletes();
    QCOMPARE(answer.asked, 1);
    if (!keep) {
        QVERIFY(!host);
        QCOMPARE(events.seen.count(UI_ENGINE_LINUX_WINDOW_DESTROYED), 1);
        return;
    }
    // Kept: hidden, not ended, and back when the application shows it.
    QVERIFY(host && !host->isVisible());
    QVERIFY(!events.seen.contains(UI_ENGINE_LINUX_WINDOW_DESTROYED));
    UiEngineAppShowWindow();
    QVERIFY(QTest::qWaitForWindowExposed(host));

    // Closed by the application for good, on a later turn and without asking.
    UiEngineAppCloseWindow();
    // Still visible straight after the call, which shows that the close waits for a later turn;
    // the next line runs the loop until the widget is gone.
    QVERIFY(host->isVisible());
    QTRY_VERIFY(!host);
    // Still 1 from the user's close: the application's own close did not go through the callback.
    QCOMPARE(answer.asked, 1);
    QCOMPARE(events.seen.count(UI_ENGINE_LINUX_WINDOW_DESTROYED), 1);
}

void LinuxWindowTest::loopReturnsItsCodeWithLaterDeletesDone() {
    QPointer<QObject> later = new QObject;
    // Fires on the loop's first turn. The deletion is queued and the loop told to quit in the same
    // turn, so the object would survive if the loop returned without handling deferred deletes.
    // Any code but 0 would do to tell a passed-on result from a default.
    QTimer::singleShot(0, [&] {
        later->deleteLater();
        UiEngineLinuxQuitLoop(3);
    });
    QCOMPARE(UiEngineLinuxRunLoop(), 3);
    QVERIFY(!later);
}

QTEST_MAIN(LinuxWindowTest)
#include "linux_window_test.moc"
