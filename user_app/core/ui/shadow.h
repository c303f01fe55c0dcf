#pragma once

#include <QMarginsF>
#include <QRectF>

class QPainter;

// The soft shadow under a raised rounded shape. Dark surfaces need little of it, so it stays faint.
class Shadow {
public:
    static constexpr int kMaxLevel = 5;

    // Paints the shadow of a shape at `rect` with corner `radius`, raised to `level` (0 to 5).
    static void paint(QPainter& painter, const QRectF& rect, qreal radius, int level);
    // How far the shadow of `level` reaches outside the shape, so that owners can leave room.
    [[nodiscard]] static QMarginsF extent(int level);
};
