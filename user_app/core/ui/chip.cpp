/*
 * Paints a pill with an optional icon and a label, and reports a fixed size measured from the same
 * constants. Checked, enabled and hover state come from the button base and are read afresh on
 * each paint. sizeHint() and paintEvent() must agree on paddings and gaps, or the label is elided
 * at the chip's own preferred width.
 */
#include "core/ui/chip.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/state_layer.h"
#include "core/ui/text_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

Chip::Chip(const QString& text, QWidget* parent)
    : Pressable(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(textFont(TextStyle::Label, font()));
    setText(text);
}

void Chip::setText(const QString& text) {
    QAbstractButton::setText(text);
    setAccessibleName(text);
}

void Chip::setIconName(const QString& name) {
    m_iconName = name;
    // An icon changes the width, so the layout has to ask again; a new icon colour only needs a
    // repaint.
    updateGeometry();
    update();
}

void Chip::setIconColor(std::optional<QColor> color) {
    m_iconColor = std::move(color);
    update();
}

QSize Chip::sizeHint() const {
    // Rounded up: a width rounded down would elide the label it was measured for.
    int w = kPadding * 2 + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    // The icon's side has the smaller padding, so an icon adds 18 + 8 - (16 - 8) = 18. A label
    // 50.2 wide gives 32 + 51 = 83 without an icon and 101 with one.
    if (!m_iconName.isEmpty())
        w += kIconSize + kIconGap - (kPadding - kIconSidePadding);
    return {w, kHeight};
}

void Chip::paintEvent(QPaintEvent*) {
    const ThemeData& theme = AppTheme::current();
    const QColor onSurface = theme.colorScheme.onSurface;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, (height() - kHeight) / 2.0, width(), kHeight);

    QColor content = isChecked() ? onSurface : Role::secondaryText;
    // Tested before the checked state, so a disabled chip shows the faint outline even when it is
    // selected.
    if (!isEnabled()) {
        content = Palette::tint(onSurface, StateLayer::kDisabledContent);
        painter.setPen(QPen(Palette::tint(onSurface, StateLayer::kDisabledContainer), 1));
        painter.setBrush(Qt::NoBrush);
    } else if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::tint(theme.colorScheme.primary, kSelectedTint));
    } else {
        painter.setPen(QPen(Role::outline, 1));
        painter.setBrush(Qt::NoBrush);
    }
    // A 1-pixel stroke is centred on its path: moved in by half a pixel, it stays inside the area
    // and looks sharp. A fill without a pen takes the whole area.
    const QRectF shape =
        painter.pen().style() == Qt::NoPen ? area : area.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(shape, kRadius, kRadius);
    if (const qreal layer = stateLayer(); layer > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::tint(content, layer));
        painter.drawRoundedRect(area, kRadius, kRadius);
    }

    qreal x = kPadding;
    if (!m_iconName.isEmpty()) {
        x = kIconSidePadding;
        const QColor iconColor = isEnabled() && m_iconColor ? *m_iconColor : content;
        const QPixmap icon = Icon::pixmap(m_iconName, iconColor, kIconSize, *this);
        painter.drawPixmap(QPointF(x, area.center().y() - kIconSize / 2.0), icon);
        x += kIconSize + kIconGap;
    }
    // The reverse of sizeHint(): at 101 wide with an icon, x is 8 + 18 + 8 = 34, which leaves 101
    // - 34 - 16 = 51 for the 50.2 label.
    const qreal room = width() - x - kPadding;
    painter.setPen(content);
    painter.drawText(QRectF(x, area.top(), room, kHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, room));
}
