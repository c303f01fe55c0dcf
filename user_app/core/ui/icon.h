#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

// The kit's single-colour SVG icons, compiled in under :/icons, painted in a palette colour.
class Icon {
public:
    // `name` is the file name under :/icons without ".svg". The pixmap holds logicalSize × dpr
    // device pixels and says so (devicePixelRatio), so it is sharp on every screen. A null
    // pixmap when there is no such icon. Results are cached.
    [[nodiscard]] static QPixmap pixmap(const QString& name, const QColor& color,
                                        const QSize& logicalSize, qreal devicePixelRatio);
    // The same, at the device pixel ratio of the screen that `widget` is on.
    [[nodiscard]] static QPixmap pixmap(const QString& name, const QColor& color, int logicalSize,
                                        const QWidget& widget);
    [[nodiscard]] static QString resourcePath(const QString& name);

    // The leading tile of a list card: a rounded square tinted with `color`, holding the icon in
    // `color`, `size` logical pixels square. Results are cached.
    static constexpr qreal kTileRadius = 10;
    static constexpr qreal kTileTint = 0.15;
    [[nodiscard]] static QPixmap tile(const QString& name, const QColor& color, int size,
                                      int iconSize, qreal devicePixelRatio);
};
