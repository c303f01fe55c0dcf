/*
 * Turns a widget's live state into one opacity. The first match returns, so states never add up:
 * pressed and hovered gives 0.12, not 0.20.
 */
#include "core/ui/state_layer.h"

#include <QWidget>

bool StateLayer::hasVisibleFocus(const QWidget& widget) {
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

qreal StateLayer::opacity(const QWidget& widget, bool pressed) {
    if (!widget.isEnabled())
        return 0;
    if (pressed)
        return kPressed;
    if (hasVisibleFocus(widget))
        return kFocus;
    if (widget.underMouse())
        return kHover;
    return 0;
}
