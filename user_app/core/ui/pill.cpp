/*
 * Measures and paints two kinds of pill: the tinted label, which is also a widget, and the filled
 * count on an icon. The widget's paintEvent goes through the same static paint that others can
 * call with their own painter. For a count, countText makes the text, countRect places it and
 * paintCount draws it. Sizes and drawing both take their font from labelFont, so the measured
 * width matches the painted text.
 */
#include "core/ui/pill.h"

#include "core/theme.h"
#include "core/ui/text_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

Pill::Pill(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void Pill::setText(const QString& text) {
    m_text = text;
    // Not interactive, but a screen reader still reads the badge.
    setAccessibleName(text);
    // The size hint depends on the text and the size policy is fixed, so the parent's layout must
    // ask again; a new colour needs only a repaint.
    updateGeometry();
    update();
}

void Pill::setColor(const QColor& color) {
    m_color = color;
    update();
}

QFont Pill::labelFont(const QFont& base) {
    QFont font = textFont(TextStyle::Caption, base);
    font.setWeight(QFont::Medium);
    return font;
}

QSize Pill::sizeFor(const QString& text, const QFont& base) {
    // Rounded up so that a fractional advance isn't cut: 31.2 becomes 32, and the pill is 52 wide.
    return {kPadding * 2 + int(std::ceil(QFontMetricsF(labelFont(base)).horizontalAdvance(text))),
            kHeight};
}

void Pill::paint(QPainter& painter, const QRectF& rect, const QString& text, const QColor& color,
                 const QFont& base) {
    // The painter is the caller's, so its pen, brush, font and hints are restored afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::tint(color, kTint));
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(color);
    painter.setFont(labelFont(base));
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QString Pill::countText(qint64 count) {
    if (count <= 0)
        return {};
    // 99 gives "99" and 100 gives "99+".
    return count > kCountLimit ? QStringLiteral("%1+").arg(kCountLimit) : QString::number(count);
}

QRectF Pill::countRect(const QRectF& icon, const QString& text, const QFont& base,
                       const QRectF& bounds) {
    // At least as wide as high, so a single digit sits in a circle: an advance of 7 gives 4 * 2 +
    // 7 = 15, raised to 16.
    const qreal width = std::max<qreal>(
        kCountHeight, kCountPadding * 2 + QFontMetricsF(labelFont(base)).horizontalAdvance(text));
    // For a 24-pixel icon at 8, 8 the pill starts at 20 + 2 = 22 and 8 - 4 = 4. In a widget 40
    // wide, a pill 28 wide would end at 50, so it is moved to span 12 to 40.
    QRectF rect(icon.center().x() + kCountOffsetX, icon.top() - kCountOffsetY, width, kCountHeight);
    // A long count moves over the icon rather than out of the widget.
    if (rect.right() > bounds.right())
        rect.moveRight(bounds.right());
    if (rect.top() < bounds.top())
        rect.moveTop(bounds.top());
    return rect;
}

void Pill::paintCount(QPainter& painter, const QRectF& icon, const QString& text, const QFont& base,
                      const QRectF& bounds) {
    // countRect gives even an empty text its minimum width, so without this return a blank dot
    // would be drawn.
    if (text.isEmpty())
        return;
    const QRectF rect = countRect(icon, text, base, bounds);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Role::accent);
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(AppTheme::current().colorScheme.onPrimary);
    painter.setFont(labelFont(base));
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QSize Pill::sizeHint() const {
    return sizeFor(m_text, font());
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize size = sizeHint();
    // In a widget taller than the pill, the pill keeps its own height and is centred; it fills
    // whatever width it is given.
    const QRectF area(0, (height() - size.height()) / 2.0, width(), size.height());
    paint(painter, area, m_text, m_color, font());
}
