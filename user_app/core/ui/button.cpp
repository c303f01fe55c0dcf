/*
 * Draws a push button in three styles and blocks its clicks while it is busy. Style, colour
 * override and enabled state meet in colors(), which both painting and the progress ring use; the
 * ring keeps its own copy of the content colour, so changes to these must refresh it. The size
 * hint and the painting share the same paddings, so the label fits at the hinted width. While
 * busy, the handlers swallow mouse, key and shortcut activation, and the ring is shown in place of
 * label and icon.
 */
#include "core/ui/button.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/progress_ring.h"
#include "core/ui/state_layer.h"
#include "core/ui/text_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// Kept apart from Enter because QAbstractButton clicks on the release of these keys. Their release
// therefore has to be blocked as well while busy, whereas Enter is blocked on the press alone.
bool isActivationKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Select;
}
bool isEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}
} // namespace

Button::Button(const QString& text, Style style, QWidget* parent)
    : Pressable(parent)
    , m_style(style)
    , m_ring(new ProgressRing(this)) {
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_ring->setDiameter(kBusyRingDiameter);
    m_ring->setStrokeWidth(kBusyRingStroke);
    m_ring->resize(kBusyRingDiameter, kBusyRingDiameter);
    m_ring->hide();
    setText(text);
    applyStyle();
}

void Button::setText(const QString& text) {
    QAbstractButton::setText(text);
    setAccessibleName(text);
}

void Button::setButtonStyle(Style style) {
    m_style = style;
    applyStyle();
}

void Button::setIconName(const QString& name) {
    m_iconName = name;
    updateGeometry();
    update();
}

void Button::setColor(std::optional<QColor> color) {
    // An empty value goes back to the theme's colours.
    m_color = std::move(color);
    applyStyle();
}

void Button::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy)
        setDown(false); // a press that began before stays without a click
    m_ring->setVisible(busy);
    update();
}

// Run after a change of style or colour. The font comes first, since the size hint is measured
// with it.
void Button::applyStyle() {
    QFont labelFont = textFont(TextStyle::Label, font());
    labelFont.setWeight(m_style == Style::Primary
                            ? QFont::Weight(AppTheme::current().raisedButton.labelWeight)
                            : QFont::Medium);
    setFont(labelFont);
    m_ring->setColor(colors().content);
    updateGeometry();
    update();
}

// A disabled button ignores the colour override and uses faded onSurface tones. When enabled, the
// override colours the container of a Primary button, but the label, icon and outline of an
// Outlined one and the label and icon of a Text one.
Button::Colors Button::colors() const {
    const ThemeData& theme = AppTheme::current();
    const QColor onSurface = theme.colorScheme.onSurface;
    const QColor none(Qt::transparent);
    if (!isEnabled()) {
        const QColor content = Palette::tint(onSurface, StateLayer::kDisabledContent);
        const QColor faint = Palette::tint(onSurface, StateLayer::kDisabledContainer);
        switch (m_style) {
        case Style::Primary:
            return {faint, content, none};
        case Style::Outlined:
            return {none, content, faint};
        case Style::Text:
            return {none, content, none};
        }
    }
    switch (m_style) {
    case Style::Primary:
        return {m_color.value_or(theme.raisedButton.background), theme.raisedButton.foreground,
                none};
    case Style::Outlined:
        return {none, m_color.value_or(theme.colorScheme.primary), m_color.value_or(Role::outline)};
    case Style::Text:
        return {none, m_color.value_or(theme.colorScheme.primary), none};
    }
    return {};
}

int Button::leftPadding() const {
    switch (m_style) {
    case Style::Primary:
        return AppTheme::current().raisedButton.paddingHorizontal;
    case Style::Outlined:
        // An icon changes the padding on this side only for an outlined button, but on both sides
        // for a text button.
        return m_iconName.isEmpty() ? kOutlinedPadding : kIconSidePadding;
    case Style::Text:
        return m_iconName.isEmpty() ? kTextPadding : kIconSidePadding;
    }
    return 0;
}

int Button::rightPadding() const {
    switch (m_style) {
    case Style::Primary:
        return AppTheme::current().raisedButton.paddingHorizontal;
    case Style::Outlined:
        return kOutlinedPadding;
    case Style::Text:
        return m_iconName.isEmpty() ? kTextPadding : kIconSidePadding;
    }
    return 0;
}

qreal Button::radius() const {
    // The theme rounds raised buttons; the others keep fully rounded ends.
    return m_style == Style::Primary ? AppTheme::current().raisedButton.radius : height() / 2.0;
}

// A primary label 60.2 wide with paddings of 24 gives 24 + 61 + 24 = 109, before an icon is added
// and the minimum width applied.
QSize Button::sizeHint() const {
    // Measured from the label even while busy, so the ring never changes the button's size.
    // Rounded up: a width rounded down would elide the label it was measured for.
    int w = leftPadding() + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) +
            rightPadding();
    if (!m_iconName.isEmpty())
        w += kIconSize + kIconGap;
    const int h = m_style == Style::Primary
                      ? kLabelLineHeight + 2 * AppTheme::current().raisedButton.paddingVertical
                      : kHeight;
    return {std::max(w, kMinWidth), h};
}

// Narrower than the hint on purpose: a layout may squeeze the button, and paintEvent() then elides
// the label.
QSize Button::minimumSizeHint() const {
    return {kMinWidth, sizeHint().height()};
}

bool Button::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Shortcut:
        // A mnemonic in the text reaches the button as this event and would click it. Returning
        // true reports it as handled without a click.
        if (m_busy)
            return true;
        break;
    case QEvent::EnabledChange:
        // The ring has to be given the new colour, as the disabled and enabled content colours
        // differ.
        m_ring->setColor(colors().content);
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void Button::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The ring is in no layout, so it is centred by hand at each new size.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void Button::mousePressEvent(QMouseEvent* event) {
    // Accepted rather than passed on, so that the press doesn't travel to the parent widget as if
    // the button weren't there.
    if (m_busy)
        return event->accept();
    QAbstractButton::mousePressEvent(event);
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
    if (m_busy)
        return event->accept();
    QAbstractButton::mouseReleaseEvent(event);
}

void Button::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_busy)
        return event->accept();
    QAbstractButton::mouseDoubleClickEvent(event);
}

void Button::keyPressEvent(QKeyEvent* event) {
    // Other keys still go through, so a busy button doesn't hold up keyboard handling that has
    // nothing to do with clicking.
    if (m_busy && (isActivationKey(*event) || isEnter(*event)))
        return event->accept();
    Pressable::keyPressEvent(event);
}

void Button::keyReleaseEvent(QKeyEvent* event) {
    if (m_busy && isActivationKey(*event))
        return event->accept();
    QAbstractButton::keyReleaseEvent(event);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colors c = colors();
    const QRectF area = rect();
    // Capped at half the height, so a large theme radius can't exceed fully rounded ends on a low
    // button.
    const qreal r = std::min(radius(), area.height() / 2);

    painter.setPen(Qt::NoPen);
    if (c.container.alpha() > 0) {
        painter.setBrush(c.container);
        painter.drawRoundedRect(area, r, r);
    }
    if (const qreal layer = m_busy ? 0 : stateLayer(); layer > 0) {
        painter.setBrush(Palette::tint(c.content, layer));
        painter.drawRoundedRect(area, r, r);
    }
    if (c.outline.alpha() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.outline, 1));
        // A pen one pixel wide is centred on its path; moving the path in by half a pixel keeps
        // the whole line inside the button.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    }
    if (m_busy)
        return; // the ring stands in for the label

    const QFontMetricsF metrics(font());
    const int iconWidth = m_iconName.isEmpty() ? 0 : kIconSize + kIconGap;
    // The room between the paddings. At width 200 with paddings of 24 it is 152, and content 100
    // wide starts at 24 + 26 = 50. On a button too narrow for its content the offset stays 0, so
    // the content begins at the left padding.
    const qreal inner = width() - leftPadding() - rightPadding();
    const QString label =
        metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, inner - iconWidth));
    const qreal contentWidth = iconWidth + metrics.horizontalAdvance(label);
    // Centred, as the label of a button stretched by its layout should be.
    qreal x = leftPadding() + std::max<qreal>(0, (inner - contentWidth) / 2);
    if (!m_iconName.isEmpty()) {
        const QPixmap icon = Icon::pixmap(m_iconName, c.content, kIconSize, *this);
        painter.drawPixmap(QPointF(x, (height() - kIconSize) / 2.0), icon);
        x += kIconSize + kIconGap;
    }
    painter.setPen(c.content);
    // The rectangle runs to the button's edge, past the right padding. The label was already
    // shortened to fit, so rounding in the text's width doesn't cut off its last letter.
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}
