/*
 * Sizes and paints the rows straight from the model, building the content anew on each call, so a
 * repaint also brings the relative time up to date. sizeHint() and paint() rely on the same two
 * margin constants: the first adds what cardRect() takes off, which keeps the card at the height
 * its content was measured for. A swipe's offset only shifts the painting; the row's own rectangle
 * stays where it is.
 */
#include "features/notifications/notification_card_delegate.h"

#include "core/theme.h"
#include "core/ui/card.h"
#include "core/ui/state_layer.h"
#include "core/ui/swipe_to_dismiss.h"
#include "features/notifications/notification_list_model.h"

#include <QAbstractItemView>
#include <QPainter>

NotificationCardDelegate::NotificationCardDelegate(const SwipeToDismiss* swipe, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_swipe(swipe) {}

QRect NotificationCardDelegate::cardRect(const QRect& row) {
    // A row of 400 by 80 at the origin gives a card of 368 by 72 at (16, 4), and two adjoining
    // rows leave 8 pixels between their cards.
    return row.adjusted(kSideMargin, kHalfGap, -kSideMargin, -kHalfGap);
}

QSize NotificationCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The option's own rectangle only serves when no view is given.
    const int width = view ? view->viewport()->width() : option.rect.width();
    const auto* model = qobject_cast<const NotificationListModel*>(index.model());
    if (!model)
        return {width, 0};
    const int card = NotificationCard::heightFor(model->content(index.row()),
                                                 width - 2 * kSideMargin, option.font);
    return {width, card + 2 * kHalfGap};
}

void NotificationCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const auto* model = qobject_cast<const NotificationListModel*>(index.model());
    if (!model)
        return;
    const QRect resting = cardRect(option.rect);
    const qreal radius = AppTheme::current().card.radius;
    const qreal offset = m_swipe ? m_swipe->offset(index) : 0;
    if (offset < 0)
        SwipeToDismiss::paintBackground(*painter, resting, radius);
    // The cast cuts toward zero: an offset of -10.7 moves the card 10 pixels to the left.
    const QRect card = resting.translated(int(offset), 0);

    // Focus wins over hover. A card away from its resting place shows no hover, but keeps its
    // focus layer.
    qreal layer = 0;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if ((option.state & QStyle::State_HasFocus) && view && StateLayer::hasVisibleFocus(*view))
        layer = StateLayer::kFocus;
    else if ((option.state & QStyle::State_MouseOver) && offset == 0)
        layer = StateLayer::kHover;
    painter->save();
    if (offset < 0) // the card's shadow stays inside the red surface
        painter->setClipRect(resting);
    Card::paint(*painter, card, layer);
    NotificationCard::paintContent(*painter, card, model->content(index.row()), option.font);
    painter->restore();
}
