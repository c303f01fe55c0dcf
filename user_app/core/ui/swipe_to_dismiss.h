#pragma once

#include "core/ui/drag_gesture.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QRectF>

class QAbstractItemView;
class QMouseEvent;
class QPainter;
class QVariantAnimation;
class QWidget;

// Swipe a row of a list view from right to left to dismiss it: press on the row and drag it to
// the left; let go past the threshold and it slides out, else it springs back. The Delete key
// dismisses the current row the same way. Only leftward swipes count. The view's delegate asks
// offset() where to paint each row and paints paintBackground() in the room the row leaves.
class SwipeToDismiss : public QObject {
    Q_OBJECT

public:
    // The share of the row's width that a swipe must pass.
    static constexpr qreal kThreshold = 0.4;
    static constexpr int kSlideOutMs = 200;
    static constexpr int kSpringBackMs = 150;
    static constexpr int kIconSize = 24;
    static constexpr int kIconPadding = 20;

    // Watches `view`; dismisses nothing until a row is swiped.
    explicit SwipeToDismiss(QAbstractItemView* view);
    ~SwipeToDismiss() override;

    // How far `index`'s row is moved to the left now, in pixels: 0 or negative.
    [[nodiscard]] qreal offset(const QModelIndex& index) const;
    // Slides the row out as a finished swipe does, then emits dismissed. Ignored while another row
    // is on the move.
    void dismiss(const QModelIndex& index);
    [[nodiscard]] bool isMoving() const { return m_index.isValid(); }

    // The danger-coloured surface with a white delete icon at its right edge, that a swiped row
    // uncovers.
    static void paintBackground(QPainter& painter, const QRectF& rect, qreal radius);

signals:
    // The row has slid out. The row is still in the model: its owner removes it.
    void dismissed(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool handleKey(QEvent* event);
    [[nodiscard]] bool mayStart(const QMouseEvent& press);
    void dragTo(qreal offset);
    void letGo();
    void animateTo(qreal target, int durationMs, bool dismissAfter);
    void setOffset(qreal offset);
    void finish(bool dismissed);
    void updateRow();
    [[nodiscard]] qreal rowWidth() const;

    QAbstractItemView* m_view;
    // The viewport whose events are watched, kept apart from the view: the viewport sends events
    // while the view destroys it, when the view is no longer one to ask.
    QWidget* m_viewport;
    QVariantAnimation* m_animation;
    QPersistentModelIndex m_index; // the row on the move
    QRectF m_lastRowRect;
    qreal m_offset = 0;
    bool m_dismissAfter = false;
    DragGesture m_drag;
};
