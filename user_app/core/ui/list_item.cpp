/*
 * Measures and paints a list row: an optional state tint, the icon, then one or two lines of
 * elided text. The title is stored as the button's text, while the subtitle, indent and colours
 * live here. The size hint and the painting use the same fonts and spacing constants, so a change
 * to one must be matched in the other. Setters that affect the size also call updateGeometry; the
 * colour setters only repaint.
 */
#include "core/ui/list_item.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/text_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

ListItem::ListItem(const QString& iconName, const QString& title, QWidget* parent)
    : Pressable(parent)
    , m_iconName(iconName)
    , m_iconColor(Role::secondaryText) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(title);
    setAccessibleName(title);
}

void ListItem::setIconColor(const QColor& color) {
    m_iconColor = color;
    update();
}

void ListItem::setTitleColor(std::optional<QColor> color) {
    m_titleColor = std::move(color);
    update();
}

QColor ListItem::titleColor() const {
    return m_titleColor.value_or(Role::primaryText);
}

// The layout must be told, since the first non-empty subtitle raises the row from 56 to 72 and
// clearing it lowers it again.
void ListItem::setSubtitle(const QString& subtitle) {
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    updateGeometry();
    update();
}

void ListItem::setIndent(int indent) {
    // A negative indent counts as none.
    m_indent = std::max(0, indent);
    updateGeometry();
    update();
}

QFont ListItem::titleFont() const {
    return textFont(TextStyle::BodyLarge, font());
}

QFont ListItem::subtitleFont() const {
    return textFont(TextStyle::Body, font());
}

QSize ListItem::sizeHint() const {
    const qreal text = std::max(QFontMetricsF(titleFont()).horizontalAdvance(title()),
                                QFontMetricsF(subtitleFont()).horizontalAdvance(m_subtitle));
    // Rounded up so that a fraction of a pixel does not elide the text: with no indent and a
    // widest line of 100.2, the width is 32 + 0 + 24 + 16 + 101 = 173.
    const int width = 2 * kPadding + m_indent + kIconSize + kIconGap + int(std::ceil(text));
    return {width, m_subtitle.isEmpty() ? kOneLineHeight : kTwoLineHeight};
}

// Leaves out the text and its gap, so a row without indent may shrink to 32 + 24 = 56 wide; the
// text elides to nothing. The height does not shrink.
QSize ListItem::minimumSizeHint() const {
    return {2 * kPadding + m_indent + kIconSize, sizeHint().height()};
}

// Repaints when focus comes or goes, then lets Pressable handle the event as usual.
bool ListItem::event(QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return Pressable::event(event);
}

void ListItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const qreal layer = stateLayer(); layer > 0)
        painter.fillRect(rect(), Palette::tint(Role::primaryText, layer));

    const int iconLeft = kPadding + m_indent;
    painter.drawPixmap(QPointF(iconLeft, (height() - kIconSize) / 2.0),
                       Icon::pixmap(m_iconName, m_iconColor, kIconSize, *this));

    const qreal textLeft = iconLeft + kIconSize + kIconGap;
    // Never negative: without indent the text starts at 56, so a row 60 wide would otherwise get
    // 60 - 56 - 16 = -12.
    const qreal textWidth = std::max<qreal>(0, width() - textLeft - kPadding);
    const QFont titleText = titleFont();
    const QFontMetricsF titleMetrics(titleText);
    const QFont subtitleText = subtitleFont();
    const QFontMetricsF subtitleMetrics(subtitleText);
    // The lines are centred as one block. With heights of 24 and 20 it is 24 + 2 + 20 = 46, so in
    // a row of 72 the title starts at 13.
    const qreal block =
        titleMetrics.height() + (m_subtitle.isEmpty() ? 0 : kLineGap + subtitleMetrics.height());
    qreal y = (height() - block) / 2;
    painter.setFont(titleText);
    painter.setPen(titleColor());
    painter.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(), Qt::ElideRight, textWidth));
    if (m_subtitle.isEmpty())
        return;
    y += titleMetrics.height() + kLineGap;
    painter.setFont(subtitleText);
    painter.setPen(Role::muted);
    painter.drawText(QRectF(textLeft, y, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));
}
