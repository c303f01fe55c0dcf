#include "core/ui/swipe_to_dismiss.h"

#include "core/theme.h"
#include "core/ui/easing.h"
#include "core/ui/icon.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <functional>

SwipeToDismiss::SwipeToDismiss(QAbstractItemView* view)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_animation(new QVariantAnimation(this))
    , m_drag(DragGesture::Axis::Horizontal, DragGesture::Direction::Negative,
             {
                 .mayStart = [this](QObject*, const QMouseEvent& press) { return mayStart(press); },
                 .declined = [this] { m_index = QPersistentModelIndex(); },
                 .moved = std::bind_front(&SwipeToDismiss::dragTo, this),
                 .released = [this](qreal) { letGo(); },
             }) {
    m_viewport->installEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOffset(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { finish(m_dismissAfter); });
}

SwipeToDismiss::~SwipeToDismiss() = default;

qreal SwipeToDismiss::offset(const QModelIndex& index) const {
    return m_index.isValid() && index == m_index ? m_offset : 0;
}

qreal SwipeToDismiss::rowWidth() const {
    // At least 1, so that the threshold in eventFilter stays above 0 and a row at offset 0 never
    // counts as swiped out.
    return std::max(1, m_viewport->width());
}

void SwipeToDismiss::dismiss(const QModelIndex& index) {
    if (!index.isValid() || isMoving())
        return;
    m_index = index;
    m_offset = 0;
    animateTo(-rowWidth(), kSlideOutMs, true);
}

void SwipeToDismiss::animateTo(qreal target, int durationMs, bool dismissAfter) {
    // start() does nothing on a running animation, so it is stopped first. The new run begins at
    // m_offset, where the pointer left the row, so the row doesn't jump.
    m_animation->stop();
    m_dismissAfter = dismissAfter;
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(target);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(dismissAfter ? Easing::standardAccelerate() : Easing::standard());
    m_animation->start();
}

void SwipeToDismiss::setOffset(qreal offset) {
    if (!m_index.isValid()) {
        // The list was replaced under the moving row: nothing is left to move or to dismiss.
        m_animation->stop();
        finish(false);
        return;
    }
    m_offset = offset;
    updateRow();
}

void SwipeToDismiss::updateRow() {
    const QRectF row = m_index.isValid() ? QRectF(m_view->visualRect(m_index)) : QRectF();
    // Both the old and the new place of the row, in case the list moved under it.
    m_viewport->update(m_lastRowRect.united(row).toAlignedRect());
    m_lastRowRect = row;
}

// The order matters: updateRow needs m_index to find the row, so it runs before the index is
// cleared. The signal comes last, when isMoving() is false and the offset is 0 again, so a slot
// may remove the row or dismiss another one.
void SwipeToDismiss::finish(bool dismissed) {
    const QModelIndex index = m_index;
    const bool valid = m_index.isValid();
    updateRow();
    m_index = QPersistentModelIndex();
    m_offset = 0;
    m_lastRowRect = QRectF();
    m_dismissAfter = false;
    if (dismissed && valid)
        emit this->dismissed(index);
}

bool SwipeToDismiss::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view)
        return handleKey(event);
    return watched == m_viewport && m_drag.filter(watched, event);
}

bool SwipeToDismiss::handleKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Delete || key->modifiers() != Qt::NoModifier)
        return false;
    if (!m_view->currentIndex().isValid())
        return false;
    dismiss(m_view->currentIndex());
    return true;
}

bool SwipeToDismiss::mayStart(const QMouseEvent& press) {
    const QModelIndex pressed = m_view->indexAt(press.position().toPoint());
    if (!pressed.isValid() || isMoving())
        return false;
    m_index = pressed;
    return true;
}

void SwipeToDismiss::dragTo(qreal offset) {
    if (!m_index.isValid()) { // the list was replaced while the row was held
        m_drag.reset();
        finish(false);
        return;
    }
    setOffset(std::min<qreal>(0, offset));
}

void SwipeToDismiss::letGo() {
    if (!m_index.isValid())
        finish(false);
    else if (-m_offset >= kThreshold * rowWidth())
        animateTo(-rowWidth(), kSlideOutMs, true);
    else
        animateTo(0, kSpringBackMs, false);
}

void SwipeToDismiss::paintBackground(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Role::danger);
    painter.drawRoundedRect(rect, radius, radius);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // With the right edge at 300 the icon starts at 300 - 20 - 24 = 256, centred vertically.
    const QPointF at(rect.right() - kIconPadding - kIconSize, rect.center().y() - kIconSize / 2.0);
    painter.drawPixmap(at, Icon::pixmap(QStringLiteral("delete"), Role::primaryText,
                                        QSize(kIconSize, kIconSize), dpr));
    painter.restore();
}
