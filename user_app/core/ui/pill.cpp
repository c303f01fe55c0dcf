/*
 * Measures and paints a short text on a fully rounded, tinted background. The static sizeFor and
 * paint hold the logic and need no Pill instance, and the widget passes them its own text, colour
 * and font. Both take their font from labelFont, so the measured width fits the text that is
 * drawn.
 */
#include "core/ui/pill.h"

#include "core/theme.h"
#include "core/ui/text_style.h"

#include <QFontMetrics>
#include <QPainter>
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
    // The text width is rounded up, 30.2 to 31, so the last glyph keeps its room.
    return {kPadding * 2 + int(std::ceil(QFontMetricsF(labelFont(base)).horizontalAdvance(text))),
            kHeight};
}

void Pill::paint(QPainter& painter, const QRectF& rect, const QString& text, const QColor& color,
                 const QFont& base) {
    // The painter belongs to the caller, so its pen, brush, font and hints are put back
    // afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::tint(color, kTint));
    // Half the height as radius makes both ends semicircles.
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(color);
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
    // In a widget taller than the pill, the pill keeps its height and is centred: 10 spare pixels
    // leave 5 above. Its width follows the widget.
    const QRectF area(0, (height() - size.height()) / 2.0, width(), size.height());
    paint(painter, area, m_text, m_color, font());
}
