#pragma once

#include <QStyledItemDelegate>

class SwipeToDismiss;

// Paints each row of the notifications list as a card, with no widget per row; a row that is
// being swiped away moves left over the red delete surface.
class NotificationCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kSideMargin = 16;
    static constexpr int kHalfGap = 4;

    NotificationCardDelegate(const SwipeToDismiss* swipe, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

    // The card inside a row's rectangle, where it rests.
    [[nodiscard]] static QRect cardRect(const QRect& row);

private:
    const SwipeToDismiss* m_swipe;
};
