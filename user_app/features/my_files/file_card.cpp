/*
 * Turns a file record into what its card shows and paints it. The record is first reduced to a
 * Content of ready texts, icon and colour, and the painting works from that alone. The extension
 * of the name picks the icon, and the icon picks the colour. Painting fixes the tile on the left
 * and the trailing icons on the right first, then fits the texts into the room between them,
 * shortening those that are too long.
 */
#include "features/my_files/file_card.h"

#include "core/ui/icon.h"
#include "core/ui/text_style.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace {

const QString ownerPrefix = QStringLiteral("• ");

// The font is a copy, so the caller's own stays unchanged.
QFont pixelFont(QFont font, int pixelSize, QFont::Weight weight) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

// "archive.tar.GZ" gives "gz". Without a dot, lastIndexOf returns -1 and the cut starts at 0, so
// "README" gives "readme"; a name ending in a dot gives an empty string.
QString FileCard::extensionOf(const QString& name) {
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
}

FileCard::Content FileCard::contentOf(const FileRecord& file) {
    Content content;
    content.name = file.name;
    const QString extension = extensionOf(content.name);
    content.icon = _getFileIcon(extension);
    content.color = _getFileColor(extension);
    content.sizeText = _formatSize(file.size);
    content.owner = file.owner;
    content.locked = file.locked;
    return content;
}

// Gives one string such as "1.3 KB • Anna", or the size alone without an owner. paintContent does
// not use it: it places the two parts itself so that each can be shortened.
QString FileCard::detailText(const Content& content) {
    if (!content.owner)
        return content.sizeText;
    return content.sizeText + QLatin1Char(' ') + ownerPrefix + *content.owner;
}

// Expects lower case, as extensionOf returns it. An unknown or empty extension gets the plain file
// icon.
QString FileCard::_getFileIcon(const QString& extension) {
    if (extension == QLatin1String("pdf"))
        return QStringLiteral("picture_as_pdf");
    if (extension == QLatin1String("xlsx") || extension == QLatin1String("xls"))
        return QStringLiteral("table_chart");
    if (extension == QLatin1String("docx") || extension == QLatin1String("doc"))
        return QStringLiteral("description");
    for (const char* image : {"jpg", "jpeg", "png", "gif", "bmp"})
        if (extension == QLatin1String(image))
            return QStringLiteral("image");
    if (extension == QLatin1String("pptx") || extension == QLatin1String("ppt"))
        return QStringLiteral("slideshow");
    return QStringLiteral("insert_drive_file_outline");
}

// Goes by the icon name, so xls and xlsx share one colour, and an extension added to an existing
// icon gets its colour too. An icon renamed in _getFileIcon must be renamed here, or its files
// fall back to the last colour.
QColor FileCard::_getFileColor(const QString& extension) {
    const QString icon = _getFileIcon(extension);
    if (icon == QLatin1String("picture_as_pdf"))
        return FileColors::pdf;
    if (icon == QLatin1String("table_chart"))
        return FileColors::spreadsheet;
    if (icon == QLatin1String("description"))
        return FileColors::document;
    if (icon == QLatin1String("image"))
        return FileColors::image;
    if (icon == QLatin1String("slideshow"))
        return FileColors::slideshow;
    return FileColors::other;
}

// Units step by 1024: 1023 gives "1023 B", 1024 gives "1.0 KB" and 1048576 gives "1.0 MB". GB is
// the largest unit, however big the file.
QString FileCard::_formatSize(qint64 bytes) {
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    const auto oneDecimal = [](double value) {
        // The nearest tenth, a half rounded up (1280 bytes are 1.25 KB, shown as 1.3 KB).
        return QString::number(std::floor(value * 10 + 0.5) / 10, 'f', 1);
    };
    if (bytes < kb)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < mb)
        return oneDecimal(double(bytes) / kb) + QStringLiteral(" KB");
    if (bytes < gb)
        return oneDecimal(double(bytes) / mb) + QStringLiteral(" MB");
    return oneDecimal(double(bytes) / gb) + QStringLiteral(" GB");
}

void FileCard::paintContent(QPainter& painter, const QRect& cardRect, const Content& content,
                            const QFont& base) {
    // The device's pixel ratio is handed to the icons so that they can be made for high-density
    // screens; a painter without a device counts as 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Paired with the restore at the end, so the caller's font, pen and render hints come back. A
    // return added in between would have to restore too.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Leading: the kind's icon on a tile tinted with its colour.
    const QPoint tileAt(cardRect.left() + kPadding,
                        cardRect.top() + (cardRect.height() - kTileSize) / 2);
    painter.drawPixmap(tileAt, Icon::tile(content.icon, content.color, kTileSize, kIconSize, dpr));

    // Trailing: the chevron, and the padlock before it when the file is locked.
    const qreal middle = cardRect.center().y() + 1;
    // QRect::right() is left + width - 1, so the added 1 gives the true edge: 300 for a card at 0
    // that is 300 wide.
    qreal right = cardRect.right() + 1 - kTrailingPadding - kChevronSize;
    painter.drawPixmap(QPointF(right, middle - kChevronSize / 2.0),
                       Icon::pixmap(QStringLiteral("chevron_right"), Role::muted,
                                    QSize(kChevronSize, kChevronSize), dpr));
    if (content.locked) {
        // Moving the edge left for the padlock also narrows the texts, whose room is measured from
        // it below.
        right -= kLockSize + kLockGap;
        painter.drawPixmap(
            QPointF(right, middle - kLockSize / 2.0),
            Icon::pixmap(QStringLiteral("lock"), Role::warning, QSize(kLockSize, kLockSize), dpr));
    }

    // Middle: the name on one line, then the size and the owner.
    const qreal left = tileAt.x() + kTileSize + kGap;
    // Must come after the padlock has been placed. On a very narrow card the difference would be
    // negative, so it stops at 0.
    const qreal room = std::max<qreal>(0, right - kGap - left);
    const QFont nameFont = pixelFont(base, kNamePixelSize, QFont::DemiBold);
    const QFont detailFont = textFont(TextStyle::Detail, base);
    const QFontMetricsF nameMetrics(nameFont), detailMetrics(detailFont);
    // Both lines are centred as one block, and the second line keeps its place when there is no
    // owner.
    const qreal block = nameMetrics.height() + kLineGap + detailMetrics.height();
    const qreal top = cardRect.top() + (cardRect.height() - block) / 2;

    painter.setFont(nameFont);
    painter.setPen(Role::primaryText);
    painter.drawText(QRectF(left, top, room, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     nameMetrics.elidedText(content.name, Qt::ElideRight, room));

    painter.setFont(detailFont);
    painter.setPen(Role::muted);
    const qreal detailTop = top + nameMetrics.height() + kLineGap;
    const QString size = detailMetrics.elidedText(content.sizeText, Qt::ElideRight, room);
    painter.drawText(QRectF(left, detailTop, room, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, size);
    if (content.owner) {
        // Measured from the size as drawn, after any shortening, so the owner starts right behind
        // it.
        const qreal ownerLeft = left + detailMetrics.horizontalAdvance(size) + kDetailGap;
        // The owner gets what the size leaves: with a room of 200, a size 50 wide and a gap of 4,
        // that is 146.
        const qreal ownerRoom = std::max<qreal>(0, left + room - ownerLeft);
        painter.drawText(
            QRectF(ownerLeft, detailTop, ownerRoom, detailMetrics.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            detailMetrics.elidedText(ownerPrefix + *content.owner, Qt::ElideRight, ownerRoom));
    }
    painter.restore();
}
