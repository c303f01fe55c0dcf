/*
 * Sets up press behaviour in one static function, shared by the constructor and by buttons with
 * another base, and leaves drawing to subclasses, which read stateLayer().
 */
#include "core/ui/pressable.h"

#include "core/ui/state_layer.h"

#include <QKeyEvent>

Pressable::Pressable(QWidget* parent)
    : QAbstractButton(parent) {
    makePressable(*this);
}

void Pressable::makePressable(QAbstractButton& button) {
    // With WA_Hover the widget repaints itself when the pointer enters and leaves.
    button.setAttribute(Qt::WA_Hover);
    button.setCursor(Qt::PointingHandCursor);
    button.setFocusPolicy(Qt::StrongFocus);
}

qreal Pressable::stateLayer() const {
    return StateLayer::opacity(*this, isDown());
}

void Pressable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return event->accept();
    }
    // Space and the other keys keep the handling of the base class.
    QAbstractButton::keyPressEvent(event);
}
