#pragma once

#include <QStyledItemDelegate>

// Paints each row of a file list as a file card, with no widget per row.
class FileCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Around each card: the list's side margin, and half the gap to the next card.
    static constexpr int kSideMargin = 16;
    static constexpr int kHalfGap = 4;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

    // The card inside a row's rectangle.
    [[nodiscard]] static QRect cardRect(const QRect& row);
};
