/*
 * Paints a tinted tile and shows either an icon, drawn in paintEvent(), or the ProgressRing child
 * on top. m_iconName decides between them: empty means the ring, which is also the state at the
 * start. showIcon() and showProgress() therefore change name and ring visibility together.
 */
#include "core/ui/status_badge.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/progress_ring.h"

#include <QPainter>

StatusBadge::StatusBadge(QWidget* parent)
    : QWidget(parent)
    , m_ring(new ProgressRing(this))
    , m_color(Role::accent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_ring->setDiameter(kRingDiameter);
    m_ring->setStrokeWidth(kRingStroke);
    m_ring->resize(kRingDiameter, kRingDiameter);
    m_ring->setColor(m_color);
}

void StatusBadge::showIcon(const QString& iconName, const QColor& color) {
    m_iconName = iconName;
    m_color = color;
    m_ring->hide();
    update();
}

void StatusBadge::showProgress(const QColor& color) {
    m_iconName.clear();
    m_color = color;
    m_ring->setColor(color);
    m_ring->show();
    update();
}

void StatusBadge::resizeEvent(QResizeEvent*) {
    // Keeps the ring centred: 36 wide in an 80 wide tile puts it at x = 22.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::tint(m_color, kTint));
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    // With no icon name the tile stays empty beneath the ring.
    if (m_iconName.isEmpty())
        return;
    const QPixmap icon = Icon::pixmap(m_iconName, m_color, kIconSize, *this);
    painter.drawPixmap(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0), icon);
}
