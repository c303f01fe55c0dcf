/*
 * Shows one short message at the bottom of a window and takes it through sliding in, waiting,
 * sliding out and deleting itself. showMessage() removes any earlier bar, then builds and pops up
 * the new one. The timer, the action button or a caller leads to dismiss(), and the end of its
 * slide calls removeNow(). m_leaving and m_removed keep these two steps from running twice, while
 * an event filter on the window places the bar again after a resize.
 */
#include "core/ui/snack_bar.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/easing.h"
#include "core/ui/shadow.h"
#include "core/ui/text_style.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <algorithm>
#include <cmath>

QColor SnackBar::defaultBackground() {
    return AppTheme::current().colorScheme.surface;
}

// The result is a guarded pointer because the bar deletes itself: it turns null then, and is null
// from the start without a widget.
QPointer<SnackBar> SnackBar::showMessage(QWidget* anyWidgetInWindow, const QString& text,
                                         const QColor& background,
                                         std::chrono::milliseconds duration) {
    if (!anyWidgetInWindow)
        return {};
    QWidget* window = anyWidgetInWindow->window();
    // A removed bar stays a child until its deferred deletion, so a second message soon after may
    // find it again; removeNow() then returns at once.
    for (SnackBar* shown : window->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly))
        shown->removeNow();
    auto* bar = new SnackBar(window, text, background, duration);
    bar->popUp();
    return bar;
}

SnackBar::SnackBar(QWidget* window, const QString& text, const QColor& background,
                   std::chrono::milliseconds duration)
    : QWidget(window)
    , m_window(window)
    , m_message(new QLabel(text, this))
    , m_background(background)
    , m_duration(duration)
    , m_timer(new QTimer(this))
    , m_slide(new QPropertyAnimation(this, "pos", this)) {
    // Otherwise the label would guess the format and could render markup found in the message.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(textFont(TextStyle::Body, m_message->font()));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, AppTheme::current().colorScheme.onSurface);
    m_message->setPalette(palette);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(shadowRoom() + QMargins(kHorizontalPadding, kVerticalPadding,
                                                       kHorizontalPadding / 2, kVerticalPadding));
    layout->setSpacing(kHorizontalPadding / 2);
    layout->addWidget(m_message, 1);

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    window->installEventFilter(this);
}

QString SnackBar::text() const {
    return m_message->text();
}

void SnackBar::setText(const QString& text) {
    // An unchanged text is not announced again.
    if (text == m_message->text())
        return;
    m_message->setText(text);
    m_message->setAccessibleName(text);
    QAccessibleEvent changed(m_message, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void SnackBar::setMessageFocusable() {
    m_message->setFocusPolicy(Qt::TabFocus);
    m_message->setAccessibleName(m_message->text());
}

void SnackBar::setAction(const QString& label) {
    // The button is made and connected once; later calls only change its label, so a click emits
    // the signal once.
    if (!m_action) {
        m_action = new Button(label, Button::Style::Text, this);
        // On a coloured background the accent would be hard to read.
        if (m_background != defaultBackground())
            m_action->setColor(AppTheme::current().colorScheme.onSurface);
        layout()->addWidget(m_action);
        connect(m_action, &Button::clicked, this, [this] {
            emit actionTriggered();
            dismiss();
        });
    } else {
        m_action->setText(label);
    }
    // The button takes width from the message, which may then wrap onto more lines and need a
    // taller bar.
    if (isVisible())
        place();
}

void SnackBar::popUp() {
    const QRect resting = restingGeometry();
    // The slide animates only the position, so the size has to be final before it starts.
    setGeometry(resting);
    show();
    raise();
    m_slide->setDuration(kEnterMs);
    m_slide->setEasingCurve(Easing::standardDecelerate());
    m_slide->setStartValue(QPoint(resting.x(), m_window->height()));
    m_slide->setEndValue(resting.topLeft());
    m_slide->start();
    // The time runs from the start of the slide, so the 250 ms of entering are part of the
    // duration.
    if (m_duration.count() > 0)
        m_timer->start(m_duration);
    QAccessibleEvent announcement(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

void SnackBar::dismiss() {
    if (m_leaving)
        return;
    m_leaving = true;
    m_timer->stop();
    m_slide->stop();
    m_slide->setDuration(kExitMs);
    m_slide->setEasingCurve(Easing::standardAccelerate());
    // Starting from the present position avoids a jump when the bar is dismissed while still
    // sliding in.
    m_slide->setStartValue(pos());
    m_slide->setEndValue(QPoint(x(), m_window ? m_window->height() : y() + height()));
    // Connected only now, so that the end of the slide in does not remove the bar.
    connect(m_slide, &QPropertyAnimation::finished, this, &SnackBar::removeNow);
    m_slide->start();
}

void SnackBar::removeNow() {
    if (m_removed)
        return;
    m_removed = true;
    // Set here too, for a bar removed without sliding out: a later resize or dismiss() then does
    // nothing.
    m_leaving = true;
    m_timer->stop();
    m_slide->stop();
    hide();
    emit dismissed();
    // Deferred, since this may run inside a signal of the animation, which is a child of the bar.
    deleteLater();
}

// Rounded up to whole pixels so the shadow is not cut off. Elevation 3 gives 4 left, 1 top, 4
// right and 7 bottom.
QMargins SnackBar::shadowRoom() {
    const QMarginsF extent = Shadow::extent(kElevation);
    return {int(std::ceil(extent.left())), int(std::ceil(extent.top())),
            int(std::ceil(extent.right())), int(std::ceil(extent.bottom()))};
}

QRect SnackBar::barRect() const {
    return rect().marginsRemoved(shadowRoom());
}

// In a window of 800 by 600, a one-line bar of the minimum height is 560 by 48 at (120, 536); with
// the shadow's room the widget is 568 by 56 at (116, 535).
QRect SnackBar::restingGeometry() const {
    if (!m_window)
        return geometry();
    const QMargins room = shadowRoom();
    const int barWidth = std::min(kMaxWidth, m_window->width() - 2 * kMargin);
    const int width = barWidth + room.left() + room.right();
    // The message wraps, so its height is asked for at the final width. The layout's margins
    // include the shadow's room, which is taken off again before the minimum height applies.
    const int contentHeight = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    const int barHeight = std::max(kMinHeight, contentHeight - room.top() - room.bottom());
    const QRect bar((m_window->width() - barWidth) / 2, m_window->height() - kMargin - barHeight,
                    barWidth, barHeight);
    return bar.marginsAdded(room);
}

void SnackBar::place() {
    if (m_leaving)
        return;
    // A resize during the slide ends it where the message rests.
    m_slide->stop();
    setGeometry(restingGeometry());
}

// The filter only watches: the resize still reaches the window.
bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    Shadow::paint(painter, bar, kRadius, kElevation);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(bar, kRadius, kRadius);
}
