/*
 * Draws a rounded surface over its shadow and turns mouse and key input into clicked(). The widget
 * paints itself through the static paint(), which works from its arguments and the theme alone, so
 * a caller needs no Card to use it. The theme's elevation decides shadowMargins(), and the layout,
 * the painting and the release test all measure inward from them. A mouse press is held in
 * m_pressed until its release, while a key emits at once.
 */
#include "core/ui/card.h"

#include "core/theme.h"
#include "core/ui/shadow.h"
#include "core/ui/state_layer.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

Card::Card(QWidget* parent)
    : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    // Read once, here: the content stays kPadding inside cardRect() as long as the theme's
    // elevation doesn't change.
    m_layout->setContentsMargins(shadowMargins() +
                                 QMargins(kPadding, kPadding, kPadding, kPadding));
}

QMargins Card::shadowMargins() {
    const QMarginsF extent = Shadow::extent(AppTheme::current().card.elevation);
    // Rounded up to whole pixels: an extent of 2.4 reserves 3, so the shadow's edge isn't cut off.
    return {int(std::ceil(extent.left())), int(std::ceil(extent.top())),
            int(std::ceil(extent.right())), int(std::ceil(extent.bottom()))};
}

QRect Card::cardRect() const {
    return rect().marginsRemoved(shadowMargins());
}

void Card::paint(QPainter& painter, const QRectF& cardRect, qreal stateLayer) {
    const ThemeData& theme = AppTheme::current();
    const qreal radius = theme.card.radius;
    Shadow::paint(painter, cardRect, radius, theme.card.elevation);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.card.color);
    painter.drawRoundedRect(cardRect, radius, radius);
    if (stateLayer > 0) {
        painter.setBrush(Palette::tint(theme.colorScheme.onSurface, stateLayer));
        painter.drawRoundedRect(cardRect, radius, radius);
    }
    painter.restore();
}

void Card::setClickable(bool clickable) {
    m_clickable = clickable;
    // Only a clickable card shows hover, and WA_Hover makes it repaint when the pointer passes.
    setAttribute(Qt::WA_Hover, clickable);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, cardRect(), m_clickable ? StateLayer::opacity(*this, m_pressed) : 0);
}

void Card::mousePressEvent(QMouseEvent* event) {
    if (!m_clickable || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
    event->accept();
}

void Card::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_clickable || !m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    event->accept();
    // A release outside the surface, even over the shadow, ends the press without a click. The
    // signal comes last, so its slots find the card already unpressed.
    if (cardRect().contains(event->position().toPoint()))
        emit clicked();
}

void Card::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_clickable && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
