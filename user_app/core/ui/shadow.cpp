#include "core/ui/shadow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <array>

namespace {
struct Lift {
    qreal offset; // downwards, as if lit from above
    qreal blur;
};

// Offsets and blur follow the elevation levels 0/1/3/6/8/12.
constexpr std::array<Lift, Shadow::kMaxLevel + 1> kLifts = {{
    {0, 0},
    {1, 2},
    {1.5, 4},
    {3, 8},
    {4, 10},
    {6, 14},
}};
constexpr qreal kOpacity = 0.45;

Lift liftOf(int level) {
    return kLifts.at(std::clamp(level, 0, Shadow::kMaxLevel));
}
} // namespace

QMarginsF Shadow::extent(int level) {
    const Lift lift = liftOf(level);
    const qreal half = lift.blur / 2;
    return {half, std::max<qreal>(0, half - lift.offset), half, half + lift.offset};
}

void Shadow::paint(QPainter& painter, const QRectF& rect, qreal radius, int level) {
    const Lift lift = liftOf(level);
    if (lift.blur <= 0)
        return;
    QColor color = QGuiApplication::palette().color(QPalette::Shadow);
    // Stacked translucent rounded rects from just inside to blur/2 outside the edge: a cheap blur
    // that is darkest under the shape and fades out beyond it.
    const int steps = std::max(2, static_cast<int>(lift.blur));
    color.setAlphaF(static_cast<float>(kOpacity / steps));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRectF base = rect.translated(0, lift.offset);
    for (int i = 1; i <= steps; ++i) {
        const qreal spread = lift.blur * (static_cast<qreal>(i) / steps - 0.5);
        const qreal r = std::max<qreal>(0, radius + spread);
        painter.drawRoundedRect(base.adjusted(-spread, -spread, spread, spread), r, r);
    }
    painter.restore();
}
