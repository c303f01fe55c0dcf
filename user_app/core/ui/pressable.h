#pragma once

#include <QAbstractButton>

// The base of the kit's pieces that are pressed: it repaints on hover, shows the pointing cursor,
// takes keyboard focus and tells the state layer to paint. Subclasses paint themselves.
class Pressable : public QAbstractButton {
    Q_OBJECT

public:
    explicit Pressable(QWidget* parent = nullptr);

    // Gives a button that cannot derive from Pressable (a radio button) the same behaviour.
    static void makePressable(QAbstractButton& button);

protected:
    // The opacity of the state layer now: pressed, keyboard focus, hover; none when disabled.
    [[nodiscard]] qreal stateLayer() const;
    // Enter activates the focused piece, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
};
