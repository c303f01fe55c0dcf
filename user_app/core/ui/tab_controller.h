#pragma once

#include <QObject>

class QVariantAnimation;

// Which tab of a row is selected, and where the selection stands while it moves: the one value
// that a tab bar and its pages both follow. A selection made by a tap glides there; a drag of
// the pages places it directly.
class TabController : public QObject {
    Q_OBJECT

public:
    static constexpr int kMoveMs = 300;

    explicit TabController(int length, QObject* parent = nullptr);

    [[nodiscard]] int length() const { return m_length; }
    [[nodiscard]] int index() const { return m_index; }
    // Selects `index` (clamped to the tabs) and moves the position there, gliding unless
    // `animate` is false.
    void setIndex(int index, bool animate = true);

    // The selection's place between 0 and length() - 1: the index at rest, a fraction while it
    // moves or is dragged.
    [[nodiscard]] qreal position() const { return m_position; }
    // Places the position directly, as a drag does; a glide under way stops. The index stays.
    void setDragPosition(qreal position);
    [[nodiscard]] bool isMoving() const;

signals:
    void indexChanged(int index);
    void positionChanged(qreal position);

private:
    void placeAt(qreal position);

    int m_length;
    int m_index = 0;
    qreal m_position = 0;
    QVariantAnimation* m_move;
};
