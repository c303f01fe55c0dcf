/*
 * Builds a column of title, content and action row on the overlay's panel, and works out the
 * panel's size and place from the text in it. An action's click passes its result to done(), while
 * a plain button leaves closing to its owner. confirm() puts these pieces together and hands back
 * the task from exec(). The title label exists from the start and is only hidden or shown, which
 * keeps the content's place in the layout fixed.
 */
#include "core/ui/dialog.h"

#include "core/theme.h"
#include "core/ui/shadow.h"
#include "core/ui/text_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The headline in the dialog's regular weight, not the screens' bold one.
QLabel* headline(QWidget* parent) {
    QLabel* label =
        textLabel(QString(), TextStyle::Heading, AppTheme::current().colorScheme.onSurface, parent);
    QFont font = label->font();
    font.setWeight(QFont::Normal);
    label->setFont(font);
    return label;
}
int unwrappedWidth(const QLabel* label) {
    // isHidden() rather than !isVisible(): a label that was shown inside a panel not yet on screen
    // is not visible, but it must still be measured.
    if (!label || label->isHidden())
        return 0;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest + 1; // the advance is rounded down
}
} // namespace

Dialog::Dialog(QWidget* anyWidgetInWindow)
    : Overlay(anyWidgetInWindow)
    , m_layout(new QVBoxLayout(panel()))
    , m_title(headline(panel()))
    , m_actions(new QHBoxLayout) {
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_layout->setSpacing(0);
    // The gap under the title goes with it when there is no title.
    m_title->setContentsMargins(0, 0, 0, kTitleGap);
    m_title->hide();
    m_layout->addWidget(m_title);
    // The items are now title, gap and, below, the action row. Content goes in at index 1 and
    // pushes the gap down, so the gap stays between content and actions.
    m_layout->addSpacing(kActionsGap);
    m_actions->setSpacing(kActionSpacing);
    // The stretch comes first and takes up the spare width, which pushes the buttons to the
    // trailing edge.
    m_actions->addStretch(1);
    m_layout->addLayout(m_actions);
}

void Dialog::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    panel()->setAccessibleName(title);
}

void Dialog::setMessage(const QString& message) {
    QLabel* label = textLabel(message, TextStyle::Body, Role::secondaryText);
    setContent(label);
    // Set after setContent(), which clears m_message; the other way round, the message would not
    // count towards the dialog's width.
    m_message = label;
}

void Dialog::setContent(QWidget* content) {
    if (m_content) {
        m_layout->removeWidget(m_content);
        // Deleted from the event loop, so content can be replaced from within one of its own
        // signals.
        m_content->deleteLater();
    }
    m_content = content;
    m_message = nullptr;
    if (content) {
        m_layout->insertWidget(1, content); // after the title
        content->show();
    }
}

Button* Dialog::addAction(const QString& text, bool result, Button::Style style) {
    Button* button = addButton(text, style);
    connect(button, &Button::clicked, this, [this, result] { done(result); });
    return button;
}

Button* Dialog::addButton(const QString& text, Button::Style style) {
    auto* button = new Button(text, style, panel());
    m_actions->addWidget(button);
    return button;
}

// An ordinary function, not a coroutine: the strings are used before it returns, so the references
// need not outlive the call.
QCoro::Task<std::optional<bool>> Dialog::confirm(QWidget* anyWidgetInWindow, const QString& title,
                                                 const QString& message, const QString& confirmText,
                                                 const QString& cancelText) {
    auto* dialog = new Dialog(anyWidgetInWindow); // owned by the window, deletes itself
    dialog->setTitle(title);
    dialog->setMessage(message);
    dialog->addAction(cancelText, false);
    dialog->addAction(confirmText, true);
    return dialog->exec();
}

QRect Dialog::panelGeometry(const QRect& area) const {
    const QRect room = area.adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    // The inner max keeps the upper bound from falling below kMinWidth, which std::clamp requires.
    // An area 600 wide leaves 488 and caps the width there; one 300 wide leaves 188, and the cap
    // is 280, wider than the room.
    const int maxWidth = std::min(kMaxWidth, std::max(kMinWidth, room.width()));
    // Wrapped labels report a narrow size hint; a dialog is as wide as its text wants, up to the
    // maximum, before the text wraps.
    const int natural =
        std::max({panel()->sizeHint().width(), unwrappedWidth(m_title) + 2 * kPadding,
                  unwrappedWidth(m_message) + 2 * kPadding});
    const int width = std::clamp(natural, kMinWidth, maxWidth);
    const QLayout* layout = panel()->layout();
    // Wrapped text grows taller as it gets narrower, so the height is asked for at the width just
    // chosen. It is then cut to the room, or to 0 when the margins use up the whole area.
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    QRect placed(0, 0, width, std::min(wanted, std::max(room.height(), 0)));
    placed.moveCenter(area.center());
    return placed;
}

void Dialog::paintPanel(QPainter& painter, const QRectF& rect) {
    Shadow::paint(painter, rect, kRadius, kElevation);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::current().colorScheme.surface);
    painter.drawRoundedRect(rect, kRadius, kRadius);
}
