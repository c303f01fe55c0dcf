/*
 * Finds widgets by the name they show, sends the mouse, key and wheel events of a user to them,
 * and saves grabs of the window as PNG files. showWindow has to come first, because lookups and
 * events go through window(), which throws while there is no window. A lookup narrows in steps:
 * present matches names, lands tests whether the centre can be hit, and clickable joins the two
 * and sorts the result. Pointer actions and photographs first run the animation clock through
 * settle, while waitFor turns the event loop until a condition holds. Whatever fails ends in fail,
 * which throws.
 */
#include "screen_driver.h"

#include "animation_clock.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextStream>
#include <QWheelEvent>
#include <algorithm>
#include <stdexcept>

namespace {

// What a screen reader calls `widget`: its accessible name, else the text it shows.
QString nameOf(const QWidget& widget) {
    // The accessible name wins over the text, so a button that has both cannot be found by the
    // text on it.
    if (!widget.accessibleName().isEmpty())
        return widget.accessibleName();
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    return {};
}

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

int waitLimitMs() {
    // The limit is kept in seconds and QTest wants milliseconds as an int: 30 s becomes 30000.
    return int(std::chrono::milliseconds(ScreenDriver::kWaitLimit).count());
}

} // namespace

ScreenDriver::ScreenDriver(AnimationClock& clock, const QDir& photos)
    : m_clock(clock)
    , m_dir(photos) {}

void ScreenDriver::showWindow(QWidget* window, QSize size) {
    // The driver does not own the window. The QPointer turns null when the window is destroyed, so
    // a later step throws in window() and does not touch a dead widget.
    m_window = window;
    window->resize(size);
    window->show();
    window->activateWindow();
    // Keys go to the application's focus widget, which needs an active window, so no step may
    // start before this.
    if (!QTest::qWaitForWindowActive(window, waitLimitMs()))
        fail(QStringLiteral("the window did not become active"));
}

QWidget* ScreenDriver::window() const {
    if (!m_window)
        fail(QStringLiteral("no window is open"));
    return m_window;
}

QList<QWidget*> ScreenDriver::present(const QString& name) const {
    QList<QWidget*> found;
    // The search takes in descendants at every depth but not the window itself. isVisible also
    // holds for widgets that are covered or scrolled out of view; lands sorts those out.
    for (QWidget* widget : window()->findChildren<QWidget*>())
        if (widget->isVisible() && nameOf(*widget) == name)
            found.append(widget);
    return found;
}

QPoint ScreenDriver::centre(const QWidget* widget) const {
    return widget->mapTo(window(), widget->rect().center());
}

bool ScreenDriver::lands(const QWidget* widget) const {
    const QPoint at = centre(widget);
    // A widget may be partly in view while its centre lies outside the window, where no click
    // could reach it.
    if (widget->visibleRegion().isEmpty() || !window()->rect().contains(at))
        return false;
    const QWidget* hit = window()->childAt(at);
    // The hit may be a child of the widget, such as a label inside a card. Anything else on top,
    // such as a barrier, means that the click would go elsewhere.
    return hit && (hit == widget || widget->isAncestorOf(hit));
}

QList<QWidget*> ScreenDriver::clickable(const QString& name) const {
    // Layouts place what the last events changed before anything is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QList<QWidget*> found = present(name);
    found.removeIf([this](const QWidget* widget) { return !lands(widget); });
    std::sort(found.begin(), found.end(), [this](const QWidget* a, const QWidget* b) {
        const QPoint pa = centre(a), pb = centre(b);
        // Height decides before the horizontal position, so ordinal 0 is the topmost widget and,
        // at equal height, the leftmost.
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

QAbstractItemView* ScreenDriver::list(const QString& name) const {
    QAbstractItemView* first = nullptr;
    for (QWidget* widget : present(name)) {
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        // Views without a model are passed over, so callers may use model() without a check.
        if (!view || !view->model())
            continue;
        // Several pages may hold a list of the same name. The one whose viewport can be reached is
        // preferred; otherwise the first found is returned, so that a covered list can still be
        // read.
        if (lands(view->viewport()))
            return view;
        first = first ? first : view;
    }
    return first;
}

QStringList ScreenDriver::rows(const QString& listName) const {
    QStringList texts;
    if (const QAbstractItemView* view = list(listName)) {
        const QAbstractItemModel* model = view->model();
        // Reads the top-level rows in column 0. A missing list and an empty one both give an empty
        // result, so a wait can poll this before the list exists.
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, 0).data(Qt::DisplayRole).toString());
    }
    return texts;
}

bool ScreenDriver::hasFocus(const QString& name) const {
    const QWidget* focused = QApplication::focusWidget();
    return focused && focused->window() == window() && nameOf(*focused) == name;
}

void ScreenDriver::click(const QString& name, int ordinal) {
    settle();
    const QList<QWidget*> found = clickable(name);
    // Without an ordinal (-1) there must be exactly one match. With two matches, ordinal 1 takes
    // the lower one and ordinal 2 fails.
    if (found.isEmpty() || (ordinal < 0 && found.size() > 1) || ordinal >= found.size())
        fail(QStringLiteral("%1 widgets called \"%2\" can be clicked, not one")
                 .arg(found.size())
                 .arg(name));
    QWidget* target = found.at(std::max(0, ordinal));
    if (!target->isEnabled())
        fail(QStringLiteral("\"%1\" is disabled").arg(name));
    // The event goes to the window, not to the target, so Qt picks the receiver by position as it
    // does for a real pointer.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre(target));
}

QPoint ScreenDriver::rowCentre(const QString& listName, const QString& rowText) {
    settle();
    const QAbstractItemView* view = list(listName);
    if (!view)
        fail(QStringLiteral("no list called \"%1\"").arg(listName));
    // Where several rows have the same text, the first one is taken.
    const qsizetype row = rows(listName).indexOf(rowText);
    if (row < 0)
        fail(QStringLiteral("the list \"%1\" has no row \"%2\"").arg(listName, rowText));
    const QRect rect = view->visualRect(view->model()->index(int(row), 0));
    const QPoint at = view->viewport()->mapTo(window(), rect.center());
    // Nothing is scrolled here: a row outside the viewport, or under another widget, fails.
    if (rect.isEmpty() || window()->childAt(at) != view->viewport())
        fail(QStringLiteral("the row \"%1\" cannot be reached").arg(rowText));
    return at;
}

void ScreenDriver::clickRow(const QString& listName, const QString& rowText) {
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      rowCentre(listName, rowText));
}

QWidget* ScreenDriver::focus() const {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != window())
        fail(QStringLiteral("nothing in the window has the keyboard focus"));
    return focused;
}

void ScreenDriver::type(const QString& text) {
    QTest::keyClicks(focus(), text);
}

void ScreenDriver::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(focus(), key, modifiers);
}

void ScreenDriver::retype(const QString& text) {
    press(Qt::Key_A, Qt::ControlModifier);
    type(text);
}

void ScreenDriver::scroll(const QString& name, int notches) {
    settle();
    const QList<QWidget*> found = clickable(name);
    if (found.size() != 1)
        fail(QStringLiteral("%1 widgets called \"%2\" are under the pointer, not one")
                 .arg(found.size())
                 .arg(name));
    const QPoint at = centre(found.first());
    // Handed from the widget under the pointer to its parents until one takes it, as the
    // application does with the wheel events of the window system (but not with events sent
    // from inside the process).
    for (QWidget* target = window()->childAt(at); target; target = target->parentWidget()) {
        // The position is in the receiver's own coordinates, so each parent gets an event of its
        // own. One notch is 120 units and negative means downwards: 10 notches give -1200.
        QWheelEvent wheel(target->mapFrom(window(), QPointF(at)),
                          window()->mapToGlobal(QPointF(at)), QPoint(),
                          QPoint(0, -QWheelEvent::DefaultDeltasPerStep * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        if (wheel.isAccepted() || target == window())
            break;
    }
}

void ScreenDriver::pressAt(QPoint at) {
    settle();
    QTest::mousePress(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

void ScreenDriver::dragTo(QPoint from, QPoint to, int steps) {
    // Starts at 1, because the press was already at `from`, and ends exactly on `to`. A move of
    // -160 in 8 steps goes 20 pixels at a time.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window()->windowHandle(), from + (to - from) * i / steps);
}

void ScreenDriver::releaseAt(QPoint at) {
    QTest::mouseRelease(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

void ScreenDriver::waitFor(const QString& what, const std::function<bool()>& done) {
    // Checks `done` again and again while events are handled, and returns before the caller's
    // captured references go out of scope.
    if (!QTest::qWaitFor(done, waitLimitMs()))
        fail(QStringLiteral("waited in vain for %1").arg(what));
}

void ScreenDriver::waitForPresent(const QString& name) {
    waitFor(QStringLiteral("\"%1\"").arg(name), [&] { return isPresent(name); });
}

void ScreenDriver::settle(int ms) {
    m_clock.step(ms);
}

void ScreenDriver::photograph(const QString& name, const QStringList& expected, int settleMs) {
    settle(settleMs);
    // Grabbed before the check, so that a failure keeps the picture of the very moment that was
    // judged.
    const QImage image = window()->grab().toImage();
    for (const QString& shown : expected) {
        if (!clickable(shown).isEmpty())
            continue;
        // Kept under another name, to see what the screen showed instead.
        image.save(m_dir.filePath(name + QStringLiteral(".unexpected.png")), "PNG");
        fail(QStringLiteral("%1: \"%2\" is not on the screen").arg(name, shown));
    }
    const QString file = name + QStringLiteral(".png");
    if (!image.save(m_dir.filePath(file), "PNG"))
        fail(QStringLiteral("could not write %1").arg(m_dir.filePath(file)));
    m_photos.append(file);
    QTextStream(stdout) << file << Qt::endl;
}
