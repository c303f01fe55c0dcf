/*
 * Shows one icon in a fixed square and fetches its pixmap on each paint, so a changed screen ratio
 * is picked up.
 */
#include "core/ui/icon_view.h"

#include "core/ui/icon.h"

#include <QPainter>

IconView::IconView(const QString& name, const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_color(color)
    , m_size(size) {
    setFixedSize(size, size);
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, Icon::pixmap(m_name, m_color, m_size, *this));
}
