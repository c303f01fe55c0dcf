#include "features/my_files/file_card_delegate.h"

#include "core/ui/card.h"
#include "core/ui/state_layer.h"
#include "features/my_files/file_card.h"
#include "features/my_files/file_list_model.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// The card's surface with its shadow, drawn once per size and state and then copied: a soft
// shadow is several translucent rounded shapes, too many to draw for every row of every frame.
QPixmap cardSurface(const QSize& size, qreal layer, qreal dpr) {
    const QString key = QStringLiteral("tarnel-file-card:%1x%2:%3:%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(layer)
                            .arg(dpr);
    QPixmap surface;
    if (QPixmapCache::find(key, &surface))
        return surface;
    const QMargins room = Card::shadowMargins();
    const QSize full = size.grownBy(room);
    QImage image(full * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        Card::paint(painter, QRectF(QPointF(room.left(), room.top()), QSizeF(size)), layer);
    }
    surface = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, surface);
    return surface;
}

} // namespace

QRect FileCardDelegate::cardRect(const QRect& row) {
    return row.adjusted(kSideMargin, kHalfGap, -kSideMargin, -kHalfGap);
}

QSize FileCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row is the same height, so the view can place a hundred thousand without measuring.
    return {option.rect.width(), FileCard::kHeight + 2 * kHalfGap};
}

void FileCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QRect card = cardRect(option.rect);
    qreal layer = 0;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if ((option.state & QStyle::State_HasFocus) && view && StateLayer::hasVisibleFocus(*view))
        layer = StateLayer::kFocus;
    else if (option.state & QStyle::State_MouseOver)
        layer = StateLayer::kHover;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QMargins room = Card::shadowMargins();
    painter->drawPixmap(card.topLeft() - QPoint(room.left(), room.top()),
                        cardSurface(card.size(), layer, dpr));
    const FileRecord file = index.data(FileListModel::FileRole).value<FileRecord>();
    FileCard::paintContent(*painter, card, FileCard::contentOf(file), option.font);
}
