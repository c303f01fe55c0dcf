/*
 * Drives the kit's widgets with synthetic mouse and key input and checks their pixels, signals,
 * focus and lifetime. Functions ending in _data supply rows, and the test of the same name runs
 * once for each row. Pixel checks mostly render a widget into an image and compare samples with
 * colours computed from the palette, so the dark theme has to be installed before the first test.
 * Anything that finishes in the event loop, such as focus, a dialog's result or a deferred
 * deletion, is polled with the QTRY macros instead of being read once.
 */
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialog.h"
#include "core/ui/icon.h"
#include "core/ui/icon_button.h"
#include "core/ui/pill.h"
#include "core/ui/progress_ring.h"
#include "core/ui/radio_list.h"
#include "core/ui/snack_bar.h"
#include "core/ui/text_field.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <algorithm>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// Test columns and signal spies carry their values in QVariant, which needs these types declared
// as metatypes before the first addColumn() or QFETCH that names them.
Q_DECLARE_METATYPE(Button::Style)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QColor>)

namespace {
// Anti-aliasing and rounding leave a few steps of difference on blended pixels.
constexpr int kTolerance = 3;

// Each channel is compared on its own and alpha is ignored. With the default tolerance a red of
// 100 matches 103 but not 104, however close the other channels are.
bool near(const QColor& actual, const QColor& expected, int tolerance = kTolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// `top` (translucent) laid over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    // Each channel is top × a + bottom × (1 − a). White at alpha 0.12 over black gives 0.12 in
    // every channel. The alpha of `bottom` is not read and the result is opaque, so layers can be
    // stacked by passing one result as the next `bottom`.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QString describe(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// Whether some pixel of `area` shows `color`.
bool shows(const QImage& image, const QRect& area, const QColor& color, int tolerance = 10) {
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
    // `area` has to lie within the image, because pixelColor() gives an invalid colour outside it.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance))
                return true;
    // An empty area also ends here, since neither loop runs.
    return false;
}

// Pixels of `area` that differ clearly from `background`: text or icon ink.
int inkIn(const QImage& image, const QRect& area, const QColor& background) {
    // The tolerance of 24 per channel is wider than kTolerance, so the faintest anti-aliased
    // fringe of a glyph is not counted as ink.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += near(image.pixelColor(x, y), background, 24) ? 0 : 1;
    return ink;
}

// grab() runs the widget's painting into a pixmap, so it works for widgets that were never shown
// and says nothing about what the screen holds. The image is in device pixels, so the logical
// coordinates used by the tests match it at a device pixel ratio of 1.
QImage render(QWidget& widget) {
    return widget.grab().toImage();
}

// A shown, active top-level window: the focus and the snack bars need one.
class Window {
public:
    // Activation is only requested here. The window system grants it later, so a test calls
    // ready() before it relies on focus.
    Window() {
        widget->resize(800, 600);
        widget->show();
        widget->activateWindow();
    }
    // Spins the event loop until the window is active and gives false on a timeout. The result
    // must be checked, since a test that went on without an active window would fail later on
    // focus, with a less clear message.
    [[nodiscard]] bool ready() const { return QTest::qWaitForWindowActive(widget.get()); }
    QWidget* operator->() const { return widget.get(); }
    QWidget* get() const { return widget.get(); }
    // Destroys the window at once, along with its child widgets. Afterwards get() returns null and
    // operator-> must not be used.
    void close() { widget.reset(); }

private:
    // The initialiser runs before the constructor's body, which already uses the widget. Widgets
    // that tests create with this window as parent are deleted with it, so the tests do not delete
    // them.
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
};

// The result of a task, once it has completed. Shared, so that a task still running when a
// failed test returns writes into live memory.
using Outcome = std::shared_ptr<std::optional<std::optional<bool>>>;

// The two optionals tell three states apart: an empty outer one means the task is still running,
// an empty inner one means it ended without an answer, and otherwise the inner one holds true or
// false.
Outcome awaitOutcome(QCoro::Task<std::optional<bool>> task) {
    auto outcome = std::make_shared<std::optional<std::optional<bool>>>();
    // Assigning `result` fills the outer optional even when `result` itself is empty, so a
    // dismissed dialog still counts as completed. The lambda keeps its own copy of the shared
    // pointer, which keeps the target alive after the test has returned.
    std::move(task).then([outcome](std::optional<bool> result) { *outcome = result; });
    return outcome;
}

} // namespace

class WidgetKitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void pressedPiecesShowHoverOnScreen_data();
    void pressedPiecesShowHoverOnScreen();

    void textFieldOutlineOnlyWhileFocused_data();
    void textFieldOutlineOnlyWhileFocused();
    void textFieldLabelFloatsWhenFocusedOrFilled_data();
    void textFieldLabelFloatsWhenFocusedOrFilled();
    void textFieldReportsEditsAndReturn();
    void passwordFieldMasksUntilRevealed();

    void buttonColours_data();
    void buttonColours();
    void busyButtonIgnoresClicksAndKeepsItsSize();

    void progressRingFillsClockwiseFromTop_data();
    void progressRingFillsClockwiseFromTop();

    void cardPaintsRoundedSurface();
    void cardClicksOnlyWhenClickable_data();
    void cardClicksOnlyWhenClickable();
    void chipSelection_data();
    void chipSelection();
    void pillShowsTextInItsColourOnATint();

    void iconIsTintedAtDevicePixels_data();
    void iconIsTintedAtDevicePixels();
    void unknownIconGivesNoPixmap();

    void dialogResult_data();
    void dialogResult();
    void dialogOutlivesItsOpener();
    void awaitingEndsWithNoResultWhenTheWindowCloses();
    void dialogKeepsFocusInsideAndGivesItBack();

    void snackBarShowsAtTheBottomThenLeaves();
    void snackBarBackground_data();
    void snackBarBackground();
    void newSnackBarReplacesTheShownOne();
};

// QTest calls this once before the other slots, including the _data ones, so buttonColours_data()
// can already read the current theme.
void WidgetKitTest::initTestCase() {
    AppTheme::install(*qApp, AppTheme::darkTheme());
}

// --- Text field -------------------------------------------------------------------------------

void WidgetKitTest::textFieldOutlineOnlyWhileFocused_data() {
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QColor>("edge");
    // With no outline the edge pixels are plain fill, so this row passes through the same loop as
    // the focused one with just a different expected colour.
    QTest::newRow("at rest") << false << Palette::fieldFill;
    QTest::newRow("focused") << true << Palette::accent;
}

void WidgetKitTest::textFieldOutlineOnlyWhileFocused() {
    QFETCH(bool, focused);
    QFETCH(QColor, edge);
    Window window;
    QVERIFY(window.ready());
    auto* field = new TextField(QStringLiteral("Hub address"), window.get());
    // Gives the focus somewhere else to go in the "at rest" row, so that the field is without
    // focus for certain and not by chance.
    auto* other = new QLineEdit(window.get());
    field->setGeometry(20, 20, 300, TextField::kHeight);
    other->move(20, 120);
    field->show();
    other->show();
    (focused ? field->lineEdit() : other)->setFocus();
    QTRY_COMPARE(field->lineEdit()->hasFocus(), focused);

    const QImage image = render(*field);
    const int w = image.width(), h = image.height();
    // The outer two pixels on each side, then the fill.
    for (const QPoint& p :
         {QPoint(w / 2, 0), QPoint(w / 2, 1), QPoint(w / 2, h - 1), QPoint(w / 2, h - 2),
          QPoint(0, h / 2), QPoint(1, h / 2), QPoint(w - 1, h / 2), QPoint(w - 2, h / 2)})
        QVERIFY2(near(image.pixelColor(p), edge),
                 qPrintable(QStringLiteral("(%1, %2) is %3")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(describe(image.pixelColor(p)))));
    // The third pixel from the edge has to be fill again. Rows 0 and 1 carry the outline and row 2
    // does not, which pins the outline's width to exactly two pixels.
    QVERIFY(near(image.pixelColor(w / 2, 2), Palette::fieldFill));
    QVERIFY(near(image.pixelColor(2, h / 2), Palette::fieldFill));
    // Rounded: the corner shows what is behind the field.
    QVERIFY(near(image.pixelColor(0, 0), Palette::background));
}

void WidgetKitTest::textFieldLabelFloatsWhenFocusedOrFilled_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("floating");
    // Text and focus vary separately: the last two rows each float the label by one cause alone,
    // so a field that reacted to just one of them would fail.
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("filled") << QStringLiteral("10.0.0.2") << false << true;
    QTest::newRow("focused") << QString() << true << true;
}

void WidgetKitTest::textFieldLabelFloatsWhenFocusedOrFilled() {
    QFETCH(QString, text);
    QFETCH(bool, focused);
    QFETCH(bool, floating);
    Window window;
    QVERIFY(window.ready());
    auto* field = new TextField(QStringLiteral("Hub address"), window.get());
    field->setGeometry(20, 20, 300, TextField::kHeight);
    field->show();
    QCOMPARE(field->lineEdit()->accessibleName(), QStringLiteral("Hub address"));
    field->setText(text);
    if (focused)
        field->lineEdit()->setFocus();
    // For the rows without focus this also confirms that the field did not receive it unasked,
    // which would float the label and spoil the expected result.
    QTRY_COMPARE(field->lineEdit()->hasFocus(), focused);

    // The band above the line of text, where only a floating label draws.
    const QRect band(TextField::kPadding, 9, 80, 9);
    // The band holds 80 × 9 = 720 pixels, and more than 20 of them must carry ink. The floating
    // case polls, as the label may need time to reach its place. The resting case is read once and
    // allows no ink at all.
    if (floating)
        QTRY_VERIFY(inkIn(render(*field), band, Palette::fieldFill) > 20);
    else
        QCOMPARE(inkIn(render(*field), band, Palette::fieldFill), 0);
    QCOMPARE(field->isLabelFloating(), floating);
}

void WidgetKitTest::textFieldReportsEditsAndReturn() {
    Window window;
    QVERIFY(window.ready());
    auto* field = new TextField(QStringLiteral("Office ID"), window.get());
    field->show();
    // Both spies are attached before the first key, or the signals of early keystrokes would be
    // missed.
    QSignalSpy changed(field, &TextField::textChanged);
    QSignalSpy submitted(field, &TextField::submitted);
    // Each typed character gives one signal carrying the whole text so far, first "a" and then
    // "ab". That is why two signals are expected and the last one holds both letters.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ab"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toString(), QStringLiteral("ab"));
    QCOMPARE(field->text(), QStringLiteral("ab"));
    QCOMPARE(submitted.count(), 0);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QCOMPARE(submitted.count(), 1);
}

void WidgetKitTest::passwordFieldMasksUntilRevealed() {
    Window window;
    QVERIFY(window.ready());
    auto* field = new TextField(QStringLiteral("Password"), window.get());
    field->setGeometry(0, 0, 300, TextField::kHeight);
    field->setPasswordMode(true);
    field->setText(QStringLiteral("hunter2"));
    field->show();
    // text() must return the real password whatever the mask does, while displayText() is what the
    // user sees. The two are checked separately throughout this test.
    QCOMPARE(field->text(), QStringLiteral("hunter2"));
    QCOMPARE(field->lineEdit()->displayText(), QString(7, QChar(0x2022))); // a bullet each
    // findChild() also finds hidden children, so the button can be fetched here although it is not
    // shown yet.
    auto* toggle = field->findChild<IconButton*>();
    QVERIFY(toggle);
    QVERIFY(!toggle->isVisible()); // only on request

    field->setRevealToggleVisible(true);
    QVERIFY(toggle->isVisible());
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Show password"));
    QCOMPARE(toggle->toolTip(), toggle->accessibleName());
    // The button has to start where the line edit ends, otherwise it would cover the end of a long
    // password.
    QVERIFY(toggle->geometry().left() >= field->lineEdit()->geometry().right());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(field->lineEdit()->displayText(), QStringLiteral("hunter2"));
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Hide password"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The mask consists of bullets, so the password's first letter, "h", appears in the display
    // just when the text is readable.
    QVERIFY(!field->lineEdit()->displayText().contains(QLatin1Char('h')));
}

// --- Buttons ----------------------------------------------------------------------------------

void WidgetKitTest::buttonColours_data() {
    const QColor onSurface = AppTheme::current().colorScheme.onSurface;
    // A disabled primary button is two layers deep: its container is a tint over the window
    // background, and its label is another tint over that container. The label's expected colour
    // below is therefore computed from this value and not from the background.
    const QColor disabledContainer = over(Palette::tint(onSurface, 0.12), Palette::background);
    QTest::addColumn<Button::Style>("style");
    QTest::addColumn<bool>("enabled");
    // An empty optional leaves the button without a colour of its own, in which case the enabled
    // primary and outlined rows expect the accent.
    QTest::addColumn<std::optional<QColor>>("color");
    QTest::addColumn<QColor>("container");
    QTest::addColumn<QColor>("content");
    QTest::addColumn<int>("weight");

    QTest::newRow("primary") << Button::Style::Primary << true << std::optional<QColor>()
                             << Palette::accent << Palette::white << int(QFont::DemiBold);
    QTest::newRow("primary, danger")
        << Button::Style::Primary << true << std::optional<QColor>(Palette::danger)
        << Palette::danger << Palette::white << int(QFont::DemiBold);
    QTest::newRow("primary, disabled")
        << Button::Style::Primary << false << std::optional<QColor>() << disabledContainer
        << over(Palette::tint(onSurface, 0.38), disabledContainer) << int(QFont::DemiBold);
    // Outlined and text buttons have no fill, so the expected container colour is simply the
    // window background.
    QTest::newRow("outlined") << Button::Style::Outlined << true << std::optional<QColor>()
                              << Palette::background << Palette::accent << int(QFont::Medium);
    QTest::newRow("outlined, disabled")
        << Button::Style::Outlined << false << std::optional<QColor>() << Palette::background
        << over(Palette::tint(onSurface, 0.38), Palette::background) << int(QFont::Medium);
    QTest::newRow("text, success")
        << Button::Style::Text << true << std::optional<QColor>(Palette::success)
        << Palette::background << Palette::success << int(QFont::Medium);
}

void WidgetKitTest::buttonColours() {
    QFETCH(Button::Style, style);
    QFETCH(bool, enabled);
    QFETCH(std::optional<QColor>, color);
    QFETCH(QColor, container);
    QFETCH(QColor, content);
    QFETCH(int, weight);
    Button button(QStringLiteral("Sign in"), style);
    button.setColor(color);
    button.setEnabled(enabled);
    // The button has no window and no layout, so nothing else gives it a size. The samples below
    // assume it is as large as its hint.
    button.resize(button.sizeHint());
    QCOMPARE(button.accessibleName(), QStringLiteral("Sign in"));
    QCOMPARE(int(button.font().weight()), weight);

    const QImage image = render(button);
    // Six pixels from the left edge is within the container but to the left of the label area,
    // which starts at 20, so neither the text nor the edge is sampled.
    const QColor inside = image.pixelColor(6, image.height() / 2);
    QVERIFY2(near(inside, container), qPrintable(describe(inside)));
    // The inset of 20 pixels at the sides and 8 at top and bottom leaves the edges out, so an
    // outline in the content colour cannot pass for the label.
    const QRect label(20, 8, image.width() - 40, image.height() - 16);
    QVERIFY2(shows(image, label, content), qPrintable(describe(content)));
    if (!enabled)
        QVERIFY(!shows(image, image.rect(), Palette::accent, 40));
}

void WidgetKitTest::busyButtonIgnoresClicksAndKeepsItsSize() {
    Window window;
    QVERIFY(window.ready());
    auto* button = new Button(QStringLiteral("Sign in"), Button::Style::Primary, window.get());
    button->resize(button->sizeHint());
    button->show();
    // Measured before the button turns busy, as it is the reference for the check that the hint
    // stays the same and a layout around the button does not jump.
    const QSize idle = button->sizeHint();
    QSignalSpy clicked(button, &Button::clicked);

    button->setBusy(true);
    QCOMPARE(button->sizeHint(), idle);
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    // The spy has seen one mouse click and two keys by now, and none of them may have come
    // through.
    QCOMPARE(clicked.count(), 0);
    // The ring stands in for the white label: the centre shows white, the label's start does not.
    const QImage busy = render(*button);
    // The square is 20 × 20 pixels around the centre. The tolerance of 60 accepts the blended
    // pixels of a thin, anti-aliased ring.
    QVERIFY(shows(busy, QRect(idle.width() / 2 - 10, idle.height() / 2 - 10, 20, 20),
                  Palette::white, 60));
    // The strip covers x from 24 to 35, where the idle label begins. Zero ink against the accent
    // means that nothing but the container is drawn there.
    QCOMPARE(inkIn(busy, QRect(24, 8, 12, idle.height() - 16), Palette::accent), 0);

    button->setBusy(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return); // Enter activates a focused button too
    QTest::keyClick(button, Qt::Key_Enter);
    // One mouse click, Space, Return and Enter make four. The spy still stood at zero after the
    // busy phase, so no blocked click was delivered late either.
    QCOMPARE(clicked.count(), 4);

    // The same keys have to work on an icon button, so a second spy counts Return and Space there.
    auto* close = new IconButton(QStringLiteral("close"), QStringLiteral("Close"), window.get());
    close->show();
    close->setFocus();
    QSignalSpy closed(close, &IconButton::clicked);
    QTest::keyClick(close, Qt::Key_Return);
    QTest::keyClick(close, Qt::Key_Space);
    QCOMPARE(closed.count(), 2);
}

// --- Progress ring ----------------------------------------------------------------------------

void WidgetKitTest::progressRingFillsClockwiseFromTop_data() {
    // `value` is what the test passes in and `stored` is what must come back, so the two differ in
    // the clamping rows alone.
    QTest::addColumn<qreal>("value");
    QTest::addColumn<qreal>("stored");
    // Painted at 45°, 135°, 225° and 315° clockwise from the top.
    QTest::addColumn<QList<bool>>("painted");
    QTest::newRow("none") << 0.0 << 0.0 << QList<bool>{false, false, false, false};
    // 0.2 of a turn is 72°, which covers the sample at 45° but not the one at 135°. Likewise 0.7
    // is 252°, past 225° and short of 315°.
    QTest::newRow("under a quarter") << 0.2 << 0.2 << QList<bool>{true, false, false, false};
    QTest::newRow("over a half") << 0.7 << 0.7 << QList<bool>{true, true, true, false};
    QTest::newRow("full") << 1.0 << 1.0 << QList<bool>{true, true, true, true};
    QTest::newRow("above one clamps") << 1.7 << 1.0 << QList<bool>{true, true, true, true};
    QTest::newRow("below zero clamps") << -0.5 << 0.0 << QList<bool>{false, false, false, false};
}

void WidgetKitTest::progressRingFillsClockwiseFromTop() {
    QFETCH(qreal, value);
    QFETCH(qreal, stored);
    QFETCH(QList<bool>, painted);
    ProgressRing ring;
    ring.resize(ring.sizeHint());
    ring.setValue(value);
    // value() is an optional, so a ring at 0.0 must hold a zero. An empty optional would not
    // compare equal.
    QCOMPARE(ring.value(), std::optional<qreal>(stored));

    const QImage image = render(ring);
    const qreal centre = ProgressRing::kDefaultDiameter / 2.0;
    // The samples lie on the middle line of the stroke, away from its blended edges. A ring 40
    // across with a stroke of 4, for example, would have its centre at 20 and this radius at 18.
    const qreal radius = centre - ProgressRing::kDefaultStrokeWidth / 2;
    for (int i = 0; i < 4; ++i) {
        // The angle runs clockwise from the top, so x uses the sine and y subtracts the cosine,
        // because y grows downwards. At 135° the sine is positive and the cosine negative, which
        // puts the point to the right of the centre and below it.
        const qreal angle = qDegreesToRadians(45.0 + 90.0 * i);
        const QPoint p(qFloor(centre + radius * std::sin(angle)),
                       qFloor(centre - radius * std::cos(angle)));
        // Comparing with painted.at(i) checks both directions: an arc that is too long fails just
        // like one that is too short.
        QVERIFY2(
            near(image.pixelColor(p), Palette::accent, 40) == painted.at(i),
            qPrintable(
                QStringLiteral("at %1°: %2").arg(45 + 90 * i).arg(describe(image.pixelColor(p)))));
    }
}

// --- Card, chip, pill -------------------------------------------------------------------------

void WidgetKitTest::cardPaintsRoundedSurface() {
    QImage image(200, 140, QImage::Format_ARGB32_Premultiplied);
    // The card is painted into a plain image with 20 pixels around it, so whatever is not the card
    // must keep a colour that can be told from the surface.
    image.fill(Palette::background);
    const QRectF card(20, 20, 160, 80);
    {
        // The inner scope ends the painter, and with it the drawing, before any pixel is read.
        QPainter painter(&image);
        Card::paint(painter, card);
    }
    QCOMPARE(image.pixelColor(100, 60), Palette::surface);
    QCOMPARE(image.pixelColor(100, 20), Palette::surface); // the straight top edge
    QCOMPARE(image.pixelColor(20, 60), Palette::surface);  // the straight left edge
    // Corners of radius 12: the outermost corner pixels are not the card's.
    QVERIFY(!near(image.pixelColor(21, 21), Palette::surface, 8));
    // The arc's centre is 12 in from both edges. Pixel (21, 21) has its middle 10.5 from that
    // centre on each axis, about 14.8 away and so outside the radius. This pixel mirrors it at the
    // opposite corner. Pixel (24, 24) is 7.5 off on each axis, about 10.6 away, and belongs to the
    // card.
    QVERIFY(!near(image.pixelColor(178, 98), Palette::surface, 8));
    QCOMPARE(image.pixelColor(24, 24), Palette::surface);
}

void WidgetKitTest::cardClicksOnlyWhenClickable_data() {
    QTest::addColumn<bool>("clickable");
    QTest::addColumn<int>("clicks");
    // The two clicks are one from the mouse and one from Return. A plain card gets the same input
    // and must report neither.
    QTest::newRow("clickable") << true << 2;
    QTest::newRow("plain") << false << 0;
}

void WidgetKitTest::cardClicksOnlyWhenClickable() {
    QFETCH(bool, clickable);
    QFETCH(int, clicks);
    Window window;
    QVERIFY(window.ready());
    auto* card = new Card(window.get());
    auto* text = new QLabel(QStringLiteral("Hub found"), card);
    card->contentLayout()->addWidget(text);
    card->setClickable(clickable);
    card->setGeometry(10, 10, 300, 120);
    card->show();
    QSignalSpy clicked(card, &Card::clicked);
    QTest::mouseClick(text, Qt::LeftButton); // on the content, which does not take clicks
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    QCOMPARE(clicked.count(), clicks);
}

// What the window shows on screen, not a fresh rendering: a piece that did not repaint when the
// pointer came or went still shows its old state here.
QColor onScreen(QWidget* window, const QPoint& at) {
    // grabWindow() takes coordinates relative to the window, so a point inside a child has to be
    // mapped to the window first. Just the one pixel is fetched.
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

void WidgetKitTest::pressedPiecesShowHoverOnScreen_data() {
    QTest::addColumn<QString>("piece");
    // The string, not the row's name, selects the branch in the test. A value that matches no
    // other branch ends up as a card.
    QTest::newRow("chip") << "chip";
    QTest::newRow("icon button") << "icon button";
    QTest::newRow("text button") << "text button";
    QTest::newRow("radio row") << "radio row";
    QTest::newRow("clickable card") << "card";
}
void WidgetKitTest::pressedPiecesShowHoverOnScreen() {
    QFETCH(QString, piece);
    Window window;
    QVERIFY(window.ready());
    QWidget* widget = nullptr;
    if (piece == QLatin1String("chip")) {
        widget = new Chip(QStringLiteral("Invoices"), window.get());
    } else if (piece == QLatin1String("icon button")) {
        widget =
            new IconButton(QStringLiteral("code"), QStringLiteral("Developer Info"), window.get());
    } else if (piece == QLatin1String("text button")) {
        widget = new Button(QStringLiteral("Search again"), Button::Style::Text, window.get());
    } else if (piece == QLatin1String("radio row")) {
        auto* list = new RadioList(window.get());
        list->setItems({QStringLiteral("http://127.0.0.1:1")});
        list->resize(300, RadioItem::kHeight);
        // The rows exist once setItems() has run, so the list is filled before its first row is
        // taken as the piece under test.
        widget = list->rows().first();
    } else {
        auto* card = new Card(window.get());
        card->setClickable(true);
        card->resize(200, 80);
        widget = card;
    }
    // `widget` is the piece that is sampled and `placed` is the one that gets moved. They differ
    // when the piece sits inside a container, as moving it there would disturb the container's
    // layout.
    QWidget* placed = widget->parentWidget() == window.get() ? widget : widget->parentWidget();
    // expandedTo() can enlarge but not shrink, so the card keeps at least its 200 × 80. A
    // container that already has a size is left as it is.
    if (placed->size().isEmpty() || placed == widget)
        placed->resize(placed->size().expandedTo(widget->sizeHint()));
    placed->move(100, 100);
    placed->show();
    // Parks the pointer far from the piece at (100, 100), since a pointer left there by an earlier
    // row would already show the hover state.
    QTest::mouseMove(window.get(), QPoint(700, 500));
    // A point of the state layer clear of text: beside a radio row's mark, inside a card's shadow.
    const QPoint local(piece == QLatin1String("card") ? 20 : 6, widget->height() / 2);
    // mapTo() is called after the move, otherwise the point would refer to the old position.
    // `local` stays in the piece's coordinates for the rendering below.
    const QPoint inside = widget->mapTo(window.get(), local);
    const QColor rest = widget->grab().toImage().pixelColor(local);
    // Waits until the screen agrees with a fresh rendering. Without this, the later difference
    // could come from a window that had not been painted yet.
    QTRY_COMPARE(onScreen(window.get(), inside), rest);

    QTest::mouseMove(window.get(), inside);
    QTRY_VERIFY2(onScreen(window.get(), inside) != rest, qPrintable(describe(rest)));
    QTest::mouseMove(window.get(), QPoint(700, 500));
    // Returning to the resting colour needs a repaint when the pointer leaves. A piece that
    // repaints on entering alone would time out here.
    QTRY_COMPARE(onScreen(window.get(), inside), rest);
}

void WidgetKitTest::chipSelection_data() {
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<bool>("selectedAfterClick");
    QTest::addColumn<QColor>("inside");
    QTest::newRow("selectable") << true << true
                                << over(Palette::tint(Palette::accent, Chip::kSelectedTint),
                                        Palette::background);
    QTest::newRow("plain") << false << false << Palette::background;
}

void WidgetKitTest::chipSelection() {
    QFETCH(bool, selectable);
    QFETCH(bool, selectedAfterClick);
    QFETCH(QColor, inside);
    Window window;
    QVERIFY(window.ready());
    auto* chip = new Chip(QStringLiteral("Shared"), window.get());
    chip->setSelectable(selectable);
    // The chip takes its height from its own hint, so the comparison with kHeight below tests the
    // hint and not a number set by the test.
    chip->setGeometry(QRect(QPoint(100, 100), chip->sizeHint()));
    chip->show();
    QTest::mouseMove(window.get(), QPoint(700, 500)); // no hover layer in the samples
    QCOMPARE(chip->height(), Chip::kHeight);
    QCOMPARE(chip->accessibleName(), QStringLiteral("Shared"));
    const QColor edge = render(*chip).pixelColor(chip->width() / 2, 0);
    QVERIFY2(near(edge, Palette::muted, 8), qPrintable(describe(edge)));

    QSignalSpy clicked(chip, &Chip::clicked);
    QTest::mouseClick(chip, Qt::LeftButton);
    // The signal is expected in both rows. Being selectable decides the state after the click, not
    // whether the click is reported.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(chip->isSelected(), selectedAfterClick);
    // The click was aimed at the chip, so the pointer is parked again before the fill is sampled.
    // A hover layer would shift the blended tint.
    QTest::mouseMove(window.get(), QPoint(700, 500));
    const QImage image = render(*chip);
    QVERIFY2(near(image.pixelColor(4, chip->height() / 2), inside),
             qPrintable(describe(image.pixelColor(4, chip->height() / 2))));
}

void WidgetKitTest::pillShowsTextInItsColourOnATint() {
    Pill pill(QStringLiteral("Online"), Palette::success);
    pill.resize(pill.sizeHint());
    const QImage image = render(pill);
    const QColor tint = over(Palette::tint(Palette::success, Pill::kTint), Palette::background);
    QVERIFY2(near(image.pixelColor(6, pill.height() / 2), tint),
             qPrintable(describe(image.pixelColor(6, pill.height() / 2))));
    // The area leaves out the side padding and four pixels at top and bottom, so the match has to
    // come from the text. The tolerance of 24 allows for thin strokes that are blended with the
    // tint.
    QVERIFY(shows(image, image.rect().adjusted(Pill::kPadding, 4, -Pill::kPadding, -4),
                  Palette::success, 24));
    // Fully rounded: the corner is the background.
    QVERIFY(near(image.pixelColor(0, 0), Palette::background));
}

// --- Icons ------------------------------------------------------------------------------------

void WidgetKitTest::iconIsTintedAtDevicePixels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("dpr");
    // The ratios include a fractional one: 18 × 1.5 gives an image 27 pixels wide, while 24 × 2
    // gives 48 and 20 × 3 gives 60.
    QTest::newRow("close, 1x") << QStringLiteral("close") << Palette::accent << 24 << 1.0;
    QTest::newRow("visibility, 2x") << QStringLiteral("visibility") << Palette::danger << 24 << 2.0;
    QTest::newRow("folder, 1.5x") << QStringLiteral("folder") << Palette::warning << 18 << 1.5;
    QTest::newRow("check_circle, 3x")
        << QStringLiteral("check_circle") << Palette::success << 20 << 3.0;
}

void WidgetKitTest::iconIsTintedAtDevicePixels() {
    QFETCH(QString, name);
    QFETCH(QColor, color);
    QFETCH(int, size);
    QFETCH(qreal, dpr);
    const QPixmap pixmap = Icon::pixmap(name, color, QSize(size, size), dpr);
    QCOMPARE(pixmap.size(), QSize(qRound(size * dpr), qRound(size * dpr)));
    // The ratio has to be stored in the pixmap as well, otherwise the larger image would be drawn
    // at 2 or 3 times its intended size.
    QCOMPARE(pixmap.devicePixelRatio(), dpr);

    // This format stores colour without premultiplied alpha. Exact colours are compared on fully
    // opaque pixels alone, because 8-bit blending rounds the half-transparent ones.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, clear = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++opaque;
                QVERIFY2(pixel.rgb() == color.rgb(), qPrintable(describe(pixel)));
            } else if (pixel.alpha() == 0) {
                ++clear;
            }
        }
    }
    QVERIFY(opaque > 0);
    QVERIFY(clear > image.width()); // a shape, not a filled square
}

void WidgetKitTest::unknownIconGivesNoPixmap() {
    QVERIFY(
        Icon::pixmap(QStringLiteral("no_such_icon"), Palette::accent, QSize(24, 24), 1.0).isNull());
}

// --- Dialog -----------------------------------------------------------------------------------

namespace {
enum class Gesture { Confirm, Cancel, Barrier, Escape, PanelThenConfirm };
} // namespace
// The macro specialises a Qt template, so it stands at global scope, outside the namespace that
// holds the enum, and ahead of the column that uses it.
Q_DECLARE_METATYPE(Gesture)

void WidgetKitTest::dialogResult_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<std::optional<bool>>("expected");
    QTest::newRow("confirming action") << Gesture::Confirm << std::optional<bool>(true);
    QTest::newRow("cancelling action") << Gesture::Cancel << std::optional<bool>(false);
    QTest::newRow("click on the barrier") << Gesture::Barrier << std::optional<bool>();
    QTest::newRow("escape") << Gesture::Escape << std::optional<bool>();
    QTest::newRow("click on the panel keeps it open")
        << Gesture::PanelThenConfirm << std::optional<bool>(true);
}

void WidgetKitTest::dialogResult() {
    QFETCH(Gesture, gesture);
    QFETCH(std::optional<bool>, expected);
    Window window;
    QVERIFY(window.ready());
    // The dialog deletes itself after closing, and QPointer turns null when that happens. A plain
    // pointer would be left dangling for the checks below.
    QPointer<Dialog> dialog = new Dialog(window.get());
    dialog->setTitle(QStringLiteral("Delete file?"));
    // The markup is deliberate: the label must show the tags as typed, so that a file name cannot
    // change how the message looks.
    const QString message = QStringLiteral("<b>report.pdf</b> is removed for everyone.");
    dialog->setMessage(message);
    // The flag is the result that the action gives: false here for cancelling, true below for
    // confirming.
    Button* cancel = dialog->addAction(QStringLiteral("Cancel"), false);
    Button* confirm = dialog->addAction(QStringLiteral("Delete"), true);
    QSignalSpy finished(dialog.data(), &Dialog::finished);
    // exec() returns a task and does not block, so the test goes on with the dialog open and can
    // send the gesture itself. The spy is attached earlier to catch the closing signal.
    const Outcome outcome = awaitOutcome(dialog->exec());
    QVERIFY(dialog->isVisible());
    // The dialog covers the whole window. Its area outside the panel is the barrier that one of
    // the gestures clicks.
    QCOMPARE(dialog->geometry(), window->rect());
    QVERIFY(dialog->panel()->geometry().width() >= Dialog::kMinWidth);
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&message](const QLabel* label) {
        return label->text() == message && label->textFormat() == Qt::PlainText;
    }));

    switch (gesture) {
    case Gesture::Confirm:
        QTest::mouseClick(confirm, Qt::LeftButton);
        break;
    case Gesture::Cancel:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case Gesture::Barrier:
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        break;
    case Gesture::Escape:
        // From a widget in the panel: the key travels up to the dialog.
        QTest::keyClick(cancel, Qt::Key_Escape);
        break;
    case Gesture::PanelThenConfirm:
        // The point is relative to the panel, close to its corner and away from the actions.
        QTest::mouseClick(dialog->panel(), Qt::LeftButton, {}, QPoint(4, 4));
        // As if it bubbled up from content that ignores clicks.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->panel()->geometry().center());
        QVERIFY(dialog && dialog->isVisible());
        // This tests the outer optional: neither click on the panel may have completed the task.
        QVERIFY(!*outcome);
        QTest::mouseClick(confirm, Qt::LeftButton);
        break;
    }

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<std::optional<bool>>(), expected);
    // The task must not resume while the click or key is still being handled, since the awaiting
    // code might delete objects that the handler goes on using. The outcome is therefore still
    // empty here and arrives once the event loop runs.
    QVERIFY2(!outcome->has_value(), "resumed on the stack of the closing event");
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE(**outcome, expected);
    QTRY_VERIFY(dialog.isNull());
}

void WidgetKitTest::dialogOutlivesItsOpener() {
    Window window;
    QVERIFY(window.ready());
    auto* opener = new QWidget(window.get());
    opener->show();
    QPointer<Dialog> dialog = new Dialog(opener);
    Button* confirm = dialog->addAction(QStringLiteral("OK"), true);
    const Outcome outcome = awaitOutcome(dialog->exec());
    // Deleting a widget deletes its children at once, so the dialog can survive this only if it is
    // not a child of the widget it was given.
    delete opener;
    QVERIFY(dialog && dialog->isVisible());
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE(**outcome, std::optional<bool>(true));
    QTRY_VERIFY(dialog.isNull());
}

void WidgetKitTest::awaitingEndsWithNoResultWhenTheWindowCloses() {
    Window window;
    QVERIFY(window.ready());
    QPointer<Dialog> dialog = new Dialog(window.get());
    dialog->addAction(QStringLiteral("OK"), true);
    const Outcome outcome = awaitOutcome(dialog->exec());
    window.close();
    // Checked without polling: the dialog must be gone together with its window, not at some later
    // turn of the event loop.
    QVERIFY(dialog.isNull());
    // The task has to finish even though no action was chosen. If it did not, code awaiting the
    // dialog would stay suspended after the window is gone.
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE(**outcome, std::optional<bool>());
}

void WidgetKitTest::dialogKeepsFocusInsideAndGivesItBack() {
    Window window;
    QVERIFY(window.ready());
    auto* underneath = new QLineEdit(window.get());
    underneath->show();
    underneath->setFocus();
    QTRY_VERIFY(underneath->hasFocus());

    QPointer<Dialog> dialog = new Dialog(window.get());
    auto* field = new TextField(QStringLiteral("Folder name"));
    dialog->setContent(field);
    Button* cancel = dialog->addAction(QStringLiteral("Cancel"), false);
    Button* create = dialog->addAction(QStringLiteral("Create"), true);
    dialog->open();
    QTRY_VERIFY(field->lineEdit()->hasFocus()); // the first control of the panel

    // Tab goes from the field to Cancel and Create, in the order the actions were added, and then
    // wraps to the field. Backtab from the field wraps the other way, to Create.
    QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
    QVERIFY(cancel->hasFocus());
    QTest::keyClick(cancel, Qt::Key_Tab);
    QVERIFY(create->hasFocus());
    QTest::keyClick(create, Qt::Key_Tab);
    QVERIFY2(field->lineEdit()->hasFocus(), "Tab left the dialog");
    QTest::keyClick(field->lineEdit(), Qt::Key_Backtab);
    QVERIFY(create->hasFocus());

    QTest::keyClick(create, Qt::Key_Escape);
    // The focus must be back as soon as Escape has been handled, while the dialog's deletion may
    // come later and is polled for.
    QVERIFY(underneath->hasFocus());
    QTRY_VERIFY(dialog.isNull());
}

// --- Snack bar --------------------------------------------------------------------------------

void WidgetKitTest::snackBarShowsAtTheBottomThenLeaves() {
    Window window;
    QVERIFY(window.ready());
    // Two levels below the window, to show that the bar attaches to the window and not to the
    // widget it was called with.
    auto* deep = new QWidget(new QWidget(window.get()));
    const QString text = QStringLiteral("Saved <b>report.pdf</b>");
    const QPointer<SnackBar> bar =
        SnackBar::showMessage(deep, text, Palette::success, std::chrono::milliseconds(700));
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), window.get());
    QVERIFY(bar->isVisible());
    auto* label = bar->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);

    // Resting: above the window's bottom edge by the margin, centred.
    QTRY_COMPARE(bar ? bar->geometry().top() + bar->barRect().bottom() : -1,
                 window->height() - SnackBar::kMargin - 1);
    // barRect() is relative to the snack bar widget, so it is shifted by the widget's position
    // before it is compared with the window.
    const QRect barInWindow = bar->barRect().translated(bar->pos());
    // right() is the last column inside, so a centred bar gives a sum of width − 1. In this window
    // of 800 pixels, a bar 300 wide would run from 250 to 549, and the sum is 799.
    QCOMPARE(barInWindow.left() + barInWindow.right(), window->width() - 1);
    QVERIFY(barInWindow.height() >= SnackBar::kMinHeight);

    QVERIFY(bar && bar->isVisible()); // settled well before its time is up
    // The bar was given 700 ms, so the limit of 2000 ms leaves room for it to leave and be deleted
    // on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), 2000);
    QCOMPARE(SnackBar::kDefaultDuration, std::chrono::milliseconds(4000));
}

void WidgetKitTest::snackBarBackground_data() {
    QTest::addColumn<std::optional<QColor>>("background");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("default") << std::optional<QColor>() << Palette::surface;
    QTest::newRow("success") << std::optional<QColor>(Palette::success) << Palette::success;
    QTest::newRow("danger") << std::optional<QColor>(Palette::danger) << Palette::danger;
}

void WidgetKitTest::snackBarBackground() {
    QFETCH(std::optional<QColor>, background);
    QFETCH(QColor, expected);
    Window window;
    QVERIFY(window.ready());
    // The row without a colour calls the function with the argument left out, so the default
    // itself is tested and not a copy of it.
    const QPointer<SnackBar> bar =
        background ? SnackBar::showMessage(window.get(), QStringLiteral("Hello"), *background)
                   : SnackBar::showMessage(window.get(), QStringLiteral("Hello"));
    QVERIFY(bar);
    QCOMPARE(bar->duration(), SnackBar::kDefaultDuration);
    const QRect inner = bar->barRect();
    const QImage image = render(*bar);
    // Four pixels in from the left at mid-height is plain fill ahead of the text, so an exact
    // comparison is possible.
    QCOMPARE(image.pixelColor(inner.left() + 4, inner.center().y()), expected);
    QVERIFY(shows(image, inner, Palette::white, 24));
}

void WidgetKitTest::newSnackBarReplacesTheShownOne() {
    Window window;
    QVERIFY(window.ready());
    const QPointer<SnackBar> first = SnackBar::showMessage(window.get(), QStringLiteral("Saved"));
    // The spy must be in place before the second bar is created, because the first one is
    // dismissed during that call.
    QSignalSpy firstDismissed(first.data(), &SnackBar::dismissed);
    const QPointer<SnackBar> second =
        SnackBar::showMessage(window.get(), QStringLiteral("Upload failed"), Palette::danger);
    QVERIFY(second && second->isVisible());
    QCOMPARE(firstDismissed.count(), 1);
    // The first bar may be deleted or just hidden at this point, but it must not be visible next
    // to the second. Its deletion is awaited in the next step.
    QVERIFY(!first || !first->isVisible());
    QTRY_VERIFY(first.isNull());
    int visible = 0;
    // findChildren() searches the whole window, so a stray bar attached to a nested widget would
    // be counted too.
    for (SnackBar* bar : window->findChildren<SnackBar*>())
        visible += bar->isVisible() ? 1 : 0;
    QCOMPARE(visible, 1);
}

// QTEST_MAIN creates the QApplication behind qApp and runs the private slots. The include below it
// brings in the moc output, which is needed here because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(WidgetKitTest)
#include "widget_kit_test.moc"
