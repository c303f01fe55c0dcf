/*
 * Paints one rounded box, inset by half a pixel so that the 1-pixel edge, drawn when its colour
 * has any alpha, stays inside the widget.
 */
#include "core/ui/surface.h"

#include <QPainter>

Surface::Surface(const QColor& fill, const QColor& edge, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_edge(edge) {}

void Surface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m_fill);
    if (m_edge.alpha() > 0)
        painter.setPen(QPen(m_edge, 1));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}
