/*
 * Turns SVG resources into pixmaps of one flat colour and keeps them in Qt's application-wide
 * QPixmapCache. The widget overload forwards to the main pixmap method, and tile calls that method
 * too, laying the icon over a tinted rounded square. Both cached paths build a key, return on a
 * hit, and otherwise paint into a QImage that becomes the stored pixmap.
 */
#include "core/ui/icon.h"

#include "core/theme.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QWidget>

QString Icon::resourcePath(const QString& name) {
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

QPixmap Icon::pixmap(const QString& name, const QColor& color, const QSize& logicalSize,
                     qreal devicePixelRatio) {
    // Rounds to whole device pixels: 24 logical pixels at a ratio of 1.25 give 30.
    const QSize pixels(qRound(logicalSize.width() * devicePixelRatio),
                       qRound(logicalSize.height() * devicePixelRatio));
    // A size that rounds to zero or less ends here too, before the cache or the file is touched.
    if (name.isEmpty() || pixels.isEmpty())
        return {};
    // Whatever changes the pixels must be part of the key, or one variant would be served for
    // another. The colour goes in as eight hex digits with its alpha, so opaque red is ffff0000.
    const QString key = QStringLiteral("tarnel-icon:%1:%2:%3x%4:%5")
                            .arg(name)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(logicalSize.width())
                            .arg(logicalSize.height())
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QString path = resourcePath(name);
    // A failed lookup is not cached, so the next call checks the resource again.
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // Rendered straight at device pixels, never scaled afterwards, so edges stay crisp.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and any leftover alpha would be coloured along with the
    // icon.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved from.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // Keeps the icon's coverage and replaces its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // Set only after painting, since the drawing above counts in device pixels.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

QPixmap Icon::pixmap(const QString& name, const QColor& color, int logicalSize,
                     const QWidget& widget) {
    return pixmap(name, color, QSize(logicalSize, logicalSize), widget.devicePixelRatioF());
}

QPixmap Icon::tile(const QString& name, const QColor& color, int size, int iconSize,
                   qreal devicePixelRatio) {
    // Its rounded, blended shape costs more to fill than a copy does, and every row of every
    // frame of a list shows one.
    const QString key = QStringLiteral("tarnel-icon-tile:%1:%2:%3:%4:%5")
                            .arg(name)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(size)
                            .arg(iconSize)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, unlike in pixmap, so the drawing below counts in logical pixels: a 40
    // tile at ratio 2 is an 80 pixel image drawn as 40 by 40.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::tint(color, kTileTint));
        painter.drawRoundedRect(QRectF(0, 0, size, size), kTileRadius, kTileRadius);
        // Centres the icon: (40 - 24) / 2 leaves 8 on each side. An unknown icon gives a null
        // pixmap, which draws nothing and leaves the bare tile.
        const qreal inset = (size - iconSize) / 2.0;
        painter.drawPixmap(QPointF(inset, inset),
                           pixmap(name, color, QSize(iconSize, iconSize), devicePixelRatio));
    }
    cached = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, cached);
    return cached;
}
