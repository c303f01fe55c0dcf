// The kit's bottom sheet, segmented button and list item.
#include "core/theme.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/list_item.h"
#include "core/ui/segmented_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// Lets the type travel through test data columns, which store values by meta type. The macro
// specialises a global template, so it has to stand outside the anonymous namespace and before the
// first use as a column.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// A shown, active top-level window of the given size.
std::unique_ptr<QWidget> window(const QSize& size) {
    auto widget = std::make_unique<QWidget>();
    widget->resize(size);
    widget->show();
    // This merely asks for activation. Tests that depend on focus wait for the window to become
    // active before they go on.
    widget->activateWindow();
    return widget;
}

using Outcome = std::shared_ptr<std::optional<std::optional<bool>>>;

// The outer optional tells whether the task has finished, the inner one is the sheet's result. A
// dismissed sheet gives an empty result, yet assigning it still fills the outer optional, so
// "closed without an answer" differs from "still open". The pointer is shared because the callback
// may run after the test function has returned early on a failed check.
Outcome awaitOutcome(QCoro::Task<std::optional<bool>> task) {
    auto outcome = std::make_shared<std::optional<std::optional<bool>>>();
    std::move(task).then([outcome](std::optional<bool> result) { *outcome = result; });
    return outcome;
}

// Content of a fixed height with one button that closes the sheet with true.
QWidget* contentOfHeight(BottomSheet* sheet, int height) {
    auto* content = new QWidget;
    content->setFixedHeight(height);
    auto* layout = new QVBoxLayout(content);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    layout->addWidget(ok);
    // The sheet is the connection's context object, so the connection ends with the sheet and the
    // lambda cannot run on a deleted one.
    QObject::connect(ok, &QPushButton::clicked, sheet, [sheet] { sheet->done(true); });
    return content;
}

// Presses the handle, moves the pointer down by `pulled` (up when negative) and lets go.
void drag(QWidget* handle, int pulled) {
    // The local point stays the same in all three events while the global one moves, as it does
    // for a handle that travels with the pointer. Movement therefore shows in the global position
    // alone. The events are sent synchronously, so callers can compare the panel's height right
    // after the call.
    const QPointF local = QRectF(handle->rect()).center();
    const QPointF start = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, start, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &press);
    const QPointF end = start + QPointF(0, pulled);
    QMouseEvent move(QEvent::MouseMove, local, end, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, end, Qt::LeftButton, {}, {});
    QApplication::sendEvent(handle, &release);
}

// Whether the sheet has slid all the way up onto the window's bottom edge.
bool settled(const BottomSheet& sheet) {
    // QRect::bottom() is the last row inside the rectangle, not the one after it: in a sheet 700
    // high, a settled panel has its bottom at 699.
    return sheet.panel()->geometry().bottom() == sheet.height() - 1;
}

// The ways in which sheetResult() brings a sheet to its end. The last one first makes a drag too
// short to close it, then presses the button to prove that the sheet still works.
enum class Gesture { Action, Barrier, Escape, DragFarDown, DragALittleThenAction };

} // namespace
Q_DECLARE_METATYPE(Gesture)

class SheetKitTest : public QObject {
    Q_OBJECT

private slots:
    // Besides styling the widgets, this sets the theme whose surface colour the pixel checks read
    // back.
    void initTestCase() { AppTheme::install(*qApp, AppTheme::darkTheme()); }

    // Dismissing the sheet by scrim, Escape or a long drag gives an empty result, which is
    // distinct from false. A value comes from the content's own button.
    void sheetResult_data() {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("its content's action") << Gesture::Action << std::optional<bool>(true);
        QTest::newRow("click on the scrim") << Gesture::Barrier << std::optional<bool>();
        QTest::newRow("escape") << Gesture::Escape << std::optional<bool>();
        QTest::newRow("handle dragged far down") << Gesture::DragFarDown << std::optional<bool>();
        QTest::newRow("handle dragged a little springs back")
            << Gesture::DragALittleThenAction << std::optional<bool>(true);
    }

    void sheetResult() {
        QFETCH(Gesture, gesture);
        QFETCH(std::optional<bool>, expected);
        const auto win = window({800, 700});
        QVERIFY(QTest::qWaitForWindowActive(win.get()));
        // The sheet is deleted some time after it closes, so it is held by a QPointer, which turns
        // null then; the last check relies on this.
        QPointer<BottomSheet> sheet = new BottomSheet(win.get());
        sheet->setContent(contentOfHeight(sheet, 200));
        // The task is not awaited here: the sheet opens and the test goes on to act as the user,
        // while the outcome is filled in once the sheet closes.
        const Outcome outcome = awaitOutcome(sheet->exec());
        auto* ok = sheet->findChild<QPushButton*>(QStringLiteral("ok"));
        // Geometry read before the slide-in has ended would be that of a moving panel, and the
        // positions clicked below derive from it.
        QTRY_VERIFY(settled(*sheet));
        QVERIFY(ok->hasFocus()); // the handle of a sheet that cannot resize is no control

        // Narrower than a wide window, centred, as tall as its handle and content.
        const QRect panel = sheet->panel()->geometry();
        QCOMPARE(panel.width(), BottomSheet::kMaxWidth);
        QCOMPARE(panel.center().x(), win->rect().center().x());
        QCOMPARE(panel.height(), BottomSheet::kHandleBand + 200);

        switch (gesture) {
        case Gesture::Action:
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case Gesture::Barrier:
            // y = 10 is well above the panel: with a band of 48 and content of 200 it is 248 high
            // and starts at y = 452 in the 700-high window.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(panel.center().x(), 10));
            break;
        case Gesture::Escape:
            // The key goes to the focused button inside the content, so this also shows that
            // Escape works from there and not just on the sheet itself.
            QTest::keyClick(ok, Qt::Key_Escape);
            break;
        case Gesture::DragFarDown:
            // Half of 248 is 124 pixels down, enough to close; the quarter used in the next case,
            // 62, is not.
            drag(sheet->dragHandle(), panel.height() / 2);
            break;
        case Gesture::DragALittleThenAction:
            drag(sheet->dragHandle(), panel.height() / 4);
            QVERIFY(sheet && sheet->isVisible());
            // Compared without polling, so the panel has to be back in its place as soon as the
            // release has been handled.
            QCOMPARE(sheet->panel()->geometry(), panel);
            QVERIFY(!*outcome);
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        }
        // Asks the outer optional whether the sheet has finished at all; the next line compares
        // the result inside it, which may itself be empty.
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(**outcome, expected);
        QTRY_VERIFY(sheet.isNull());
    }

    // The first row's 148 is the 48-pixel handle band plus 100 of content, placed at the bottom
    // across the full 400. The tall contents are cut to the room left: 600 - 72 = 528 in the
    // narrow window, and 600 - 56 = 544 in the wider one, where margins of 56 on both sides leave
    // 700 - 112 = 588 of width.
    void sheetKeepsToTheWindowsMargins_data() {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("narrow window, short content")
            << QSize(400, 600) << 100 << QRect(0, 600 - 148, 400, 148);
        QTest::newRow("narrow window, tall content: 72 from the top")
            << QSize(400, 600) << 2000 << QRect(0, BottomSheet::kTopMargin, 400, 600 - 72);
        QTest::newRow("window a little wider than a sheet: 56 at the sides")
            << QSize(700, 600) << 2000 << QRect(56, 56, 700 - 112, 600 - 56);
    }

    void sheetKeepsToTheWindowsMargins() {
        QFETCH(QSize, windowSize);
        QFETCH(int, contentHeight);
        QFETCH(QRect, expected);
        const auto win = window(windowSize);
        QVERIFY(QTest::qWaitForWindowActive(win.get()));
        QPointer<BottomSheet> sheet = new BottomSheet(win.get());
        sheet->setContent(contentOfHeight(sheet, contentHeight));
        // The result does not matter here, so the sheet is opened without a task to wait for.
        sheet->open();
        QTRY_VERIFY(settled(*sheet));
        QCOMPARE(sheet->panel()->geometry(), expected);

        // The top corners are round: the scrim shows where a square corner would be.
        const QImage image = sheet->grab().toImage();
        const QColor surface = AppTheme::current().colorScheme.surface;
        QCOMPARE_NE(image.pixelColor(expected.topLeft() + QPoint(1, 1)).rgb(), surface.rgb());
        QCOMPARE(image.pixelColor(expected.left() + 3, expected.center().y()).rgb(), surface.rgb());
        // The bottom corners are square, so the same one-pixel inset that missed the surface at
        // the top hits it here.
        QCOMPARE(image.pixelColor(expected.bottomLeft() + QPoint(1, -1)).rgb(), surface.rgb());
        sheet->done(std::nullopt);
    }

    void resizableSheetDragsBetweenItsLimits() {
        const auto win = window({800, 900});
        QVERIFY(QTest::qWaitForWindowActive(win.get()));
        QPointer<BottomSheet> sheet = new BottomSheet(win.get());
        sheet->setContent(contentOfHeight(sheet, 100));
        // The arguments are the starting, lowest and highest heights as fractions of the window:
        // of 900 pixels, 630, 360 and 810. The content's own 100 pixels no longer set the height.
        sheet->setResizable(0.7, 0.4, 0.9);
        const Outcome outcome = awaitOutcome(sheet->exec());
        QTRY_VERIFY(settled(*sheet));
        QCOMPARE(sheet->panel()->height(), 630);
        QWidget* handle = sheet->dragHandle();
        auto* ok = sheet->findChild<QPushButton*>(QStringLiteral("ok"));
        QVERIFY(ok->hasFocus()); // the content comes first
        // Tab from the only button in the content leads to the handle, which takes focus now that
        // the sheet can be resized.
        QTest::keyClick(ok, Qt::Key_Tab);
        QVERIFY(handle->hasFocus()); // it is a control now, the sheet's last
        QCOMPARE(handle->accessibleName(), QStringLiteral("Drag handle"));

        drag(handle, -90); // up by a tenth of the window
        QCOMPARE(sheet->panel()->height(), 720);
        // 720 + 500 would be 1220, so the height stops at the upper limit of 810.
        drag(handle, -500);
        QCOMPARE(sheet->panel()->height(), 810);
        QCOMPARE(*sheet->heightFraction(), 0.9);
        // 810 - 400 = 410 is still within the limits and is kept as it is, without snapping to
        // either of them.
        drag(handle, 400);
        QCOMPARE(sheet->panel()->height(), 410);
        // 410 - 100 = 310 is 50 under the lower limit, too little to close the sheet.
        drag(handle, 100); // a little below the lowest height springs back to it
        QCOMPARE(sheet->panel()->height(), 360);
        QCOMPARE(sheet->panel()->geometry().bottom(), 899);
        QVERIFY(!*outcome);

        // An arrow key changes the height by a tenth of the window, 90 pixels: 360 to 450 and
        // back. The second Down is already at the lower limit and neither shrinks nor closes the
        // sheet.
        QTest::keyClick(handle, Qt::Key_Up);
        QCOMPARE(sheet->panel()->height(), 450);
        QTest::keyClick(handle, Qt::Key_Down);
        QTest::keyClick(handle, Qt::Key_Down);
        QCOMPARE(sheet->panel()->height(), 360);

        // 360 - 300 leaves 60 pixels, and this time the release dismisses the sheet with an empty
        // result.
        drag(handle, 300); // far below the lowest height: closed
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(**outcome, std::optional<bool>());
    }

    void segmentedButtonReportsOnlyANewChoice() {
        SegmentedButton choice({QStringLiteral("View Only"), QStringLiteral("Can Edit")});
        choice.show();
        QSignalSpy chosen(&choice, &SegmentedButton::chosen);
        const QList<Segment*> segments = choice.segments();
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments.at(0)->accessibleName(), QStringLiteral("View Only"));
        QCOMPARE(choice.currentIndex(), 0);
        // The labels differ in length, but the segments share the width equally.
        QCOMPARE(segments.at(0)->width(), segments.at(1)->width());
        QCOMPARE(choice.height(), SegmentedButton::kHeight);

        QTest::mouseClick(segments.at(0), Qt::LeftButton);
        QCOMPARE(chosen.count(), 0);
        QVERIFY(segments.at(0)->isChecked()); // a click never clears the choice

        QTest::mouseClick(segments.at(1), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        // takeFirst() also empties the spy, so the count of 1 expected after the key press below
        // stands for that press alone.
        QCOMPARE(chosen.takeFirst().first().toInt(), 1);
        QVERIFY(!segments.at(0)->isChecked());

        segments.at(0)->setFocus();
        QTest::keyClick(segments.at(0), Qt::Key_Return);
        QCOMPARE(choice.currentIndex(), 0);
        QCOMPARE(chosen.count(), 1);

        choice.setCurrentIndex(1);
        QCOMPARE(choice.currentIndex(), 1);
        QCOMPARE(chosen.count(), 1); // set by the program, not chosen by the user
        // The segment was already chosen by the call above, so clicking it is no change and the
        // count stays where it was.
        QTest::mouseClick(segments.at(1), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
    }

    void segmentedButtonIsOneStopOfTheKeyboard() {
        // As any exclusive choice: Tab reaches the chosen segment, the arrows change the choice.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* choice =
            new SegmentedButton({QStringLiteral("View Only"), QStringLiteral("Can Edit")});
        layout->addWidget(choice);
        auto* after = new QPushButton(QStringLiteral("After"));
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy chosen(choice, &SegmentedButton::chosen);
        const QList<Segment*> segments = choice->segments();
        segments.at(0)->setFocus(Qt::TabFocusReason);
        // One arrow key moves both the focus and the choice, and it is reported like a click.
        QTest::keyClick(segments.at(0), Qt::Key_Right);
        QVERIFY(segments.at(1)->hasFocus());
        QCOMPARE(choice->currentIndex(), 1);
        QCOMPARE(chosen.count(), 1);
        QTest::keyClick(segments.at(1), Qt::Key_Tab);
        QVERIFY(after->hasFocus());
        // Going back lands on the chosen segment, which is now the second one and not the one
        // where the focus first entered.
        QTest::keyClick(after, Qt::Key_Backtab);
        QVERIFY(segments.at(1)->hasFocus());
    }

    void listItemActsAsOneButton() {
        ListItem item(QStringLiteral("send"), QStringLiteral("Send to Office ID"));
        item.setSubtitle(QStringLiteral("Send file to a colleague"));
        // The size hint is taken after the subtitle is set, since the height checked below is that
        // of an item with two lines.
        item.resize(item.sizeHint());
        item.show();
        QCOMPARE(item.accessibleName(), QStringLiteral("Send to Office ID"));
        QCOMPARE(item.accessibleDescription(), QStringLiteral("Send file to a colleague"));
        QCOMPARE(item.height(), ListItem::kTwoLineHeight);
        QSignalSpy clicked(&item, &ListItem::clicked);
        QTest::mouseClick(&item, Qt::LeftButton);
        QTest::keyClick(&item, Qt::Key_Return);
        QTest::keyClick(&item, Qt::Key_Enter);
        QTest::keyClick(&item, Qt::Key_Space);
        // One mouse click and three keys make four. Return and the keypad's Enter are different
        // key codes in Qt, so both are tried.
        QCOMPARE(clicked.count(), 4);
    }
};

// Creates the application object that initTestCase() uses through qApp, then runs the test slots,
// once per data row where a matching _data slot exists.
QTEST_MAIN(SheetKitTest)
#include "sheet_kit_test.moc"
