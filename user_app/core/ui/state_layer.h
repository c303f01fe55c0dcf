#pragma once

#include <QtGlobal>

class QWidget;

// The translucent layer of content colour that shows an interactive piece's state, and the
// opacities of disabled pieces.
class StateLayer {
public:
    static constexpr qreal kHover = 0.08;
    static constexpr qreal kFocus = 0.12;
    static constexpr qreal kPressed = 0.12;
    static constexpr qreal kDisabledContent = 0.38;
    static constexpr qreal kDisabledContainer = 0.12;

    // The layer `widget` shows now: pressed, else keyboard focus, else hover; none when disabled.
    [[nodiscard]] static qreal opacity(const QWidget& widget, bool pressed);
    // Focus that came from the keyboard; a focus that a click gave stays unmarked.
    [[nodiscard]] static bool hasVisibleFocus(const QWidget& widget);
};
