/*
 * Replaces only the painting of a scroll bar, while range, dragging and handle geometry stay with
 * QScrollBar and the style.
 */
#include "core/ui/scroll_bar.h"

#include "core/theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    // Repaints on enter and leave, which the underMouse() colour below depends on.
    setAttribute(Qt::WA_Hover);
}

void ScrollBar::paintEvent(QPaintEvent*) {
    if (maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Where the style puts the handle, so that presses and drags land where it is drawn.
    const QRectF handle = QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                         QStyle::SC_ScrollBarSlider, this))
                              .adjusted(kInset, kInset, -kInset, -kInset);
    // The inset takes 3 from each side, so a handle 6 or less thick has nothing left to draw.
    if (handle.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isSliderDown() || underMouse() ? Role::muted : Role::fieldFill);
    // Half the shorter side rounds the ends fully in either orientation.
    const qreal radius = std::min(handle.width(), handle.height()) / 2;
    painter.drawRoundedRect(handle, radius, radius);
}
