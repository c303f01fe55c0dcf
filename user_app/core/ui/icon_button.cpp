/*
 * A fixed-size round button painted in three layers: the state layer's circle, the icon, then the
 * count badge. The tooltip is the source of the accessible name, so a change to the tooltip or the
 * badge rebuilds the name through updateAccessibleName.
 */
#include "core/ui/icon_button.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/pill.h"
#include "core/ui/state_layer.h"

#include <QEvent>
#include <QPainter>

IconButton::IconButton(const QString& iconName, const QString& toolTip, QWidget* parent)
    : Pressable(parent)
    , m_iconName(iconName)
    , m_iconColor(Role::secondaryText) {
    setFixedSize(kSize, kSize);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
}

void IconButton::setIconName(const QString& name) {
    m_iconName = name;
    update();
}

void IconButton::setIconColor(const QColor& color) {
    m_iconColor = color;
    update();
}

void IconButton::setBadge(const QString& badge, const QString& spoken) {
    m_badge = badge;
    // Without a visible badge the spoken part is dropped too, so that a screen reader never reads
    // a count that isn't shown.
    m_spokenBadge = badge.isEmpty() ? QString() : spoken;
    updateAccessibleName();
    update();
}

void IconButton::updateAccessibleName() {
    setAccessibleName(m_spokenBadge.isEmpty() ? toolTip()
                                              : toolTip() + QStringLiteral(", ") + m_spokenBadge);
}

QSize IconButton::sizeHint() const {
    return {kSize, kSize};
}

bool IconButton::event(QEvent* event) {
    // Whoever changes the tooltip changes the name that screen readers and tests find.
    if (event->type() == QEvent::ToolTipChange)
        updateAccessibleName();
    return QAbstractButton::event(event);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // This one colour paints both the icon and the state layer, so the layer follows a custom icon
    // colour.
    const QColor color = isEnabled() ? m_iconColor
                                     : Palette::tint(AppTheme::current().colorScheme.onSurface,
                                                     StateLayer::kDisabledContent);
    if (const qreal layer = stateLayer(); layer > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::tint(color, layer));
        painter.drawEllipse(QRectF(rect()));
    }
    const QPixmap icon = Icon::pixmap(m_iconName, color, kIconSize, *this);
    // The icon is centred: (40 - 24) / 2 puts it at 8, 8. The badge is placed from the same
    // square, and the widget's rectangle is passed as its bounds, so a long count shifts left over
    // the icon instead of being cut off at the button's edge.
    const QPointF topLeft((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0);
    painter.drawPixmap(topLeft, icon);
    Pill::paintCount(painter, QRectF(topLeft, QSizeF(kIconSize, kIconSize)), m_badge, font(),
                     QRectF(rect()));
}
