/*
 * Keeps the selected index and the fractional position of the selection, and signals changes to
 * each. setIndex glides there with m_move or jumps, and setDragPosition jumps; all these ways go
 * through placeAt, which stores the position and emits positionChanged only if it differs.
 */
#include "core/ui/tab_controller.h"

#include "core/ui/easing.h"

#include <QVariantAnimation>
#include <algorithm>

TabController::TabController(int length, QObject* parent)
    : QObject(parent)
    , m_length(std::max(1, length))
    , m_move(new QVariantAnimation(this)) {
    m_move->setDuration(kMoveMs);
    m_move->setEasingCurve(Easing::standard());
    connect(m_move, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { placeAt(value.toReal()); });
}

void TabController::setIndex(int index, bool animate) {
    index = std::clamp(index, 0, m_length - 1);
    const bool changed = index != m_index;
    m_index = index;
    m_move->stop();
    // The position is compared, not the old index: after a drag to 1.4, setIndex(1) still glides
    // back to 1 though the index hasn't changed.
    if (animate && m_position != index) {
        m_move->setStartValue(m_position);
        m_move->setEndValue(qreal(index));
        m_move->start();
    } else {
        placeAt(index);
    }
    // Emitted last, so slots see the new index with the glide already under way.
    if (changed)
        emit indexChanged(index);
}

void TabController::setDragPosition(qreal position) {
    m_move->stop();
    placeAt(std::clamp<qreal>(position, 0, m_length - 1));
}

bool TabController::isMoving() const {
    return m_move->state() == QAbstractAnimation::Running;
}

void TabController::placeAt(qreal position) {
    if (position == m_position)
        return;
    m_position = position;
    emit positionChanged(position);
}
