/*
 * Builds each curve as a Bézier spline in which x is the share of time and y the share of
 * progress.
 */
#include "core/ui/easing.h"

#include <QPointF>

QEasingCurve Easing::cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QEasingCurve Easing::standard() {
    return cubicBezier(0.2, 0, 0, 1);
}

QEasingCurve Easing::standardDecelerate() {
    return cubicBezier(0, 0, 0, 1);
}

QEasingCurve Easing::standardAccelerate() {
    return cubicBezier(0.3, 0, 1, 1);
}

QEasingCurve Easing::emphasizedDecelerate() {
    return cubicBezier(0.05, 0.7, 0.1, 1);
}

QEasingCurve Easing::emphasized() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // This segment covers 40% of the way in the first sixth of the time. The next one starts from
    // its end point with nearly the same slope, about 10, so the speed doesn't jump at the joint.
    curve.addCubicBezierSegment(QPointF(0.05, 0), QPointF(0.133333, 0.06), QPointF(0.166666, 0.4));
    curve.addCubicBezierSegment(QPointF(0.208333, 0.82), QPointF(0.25, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve Easing::emphasizedAccelerate() {
    return cubicBezier(0.3, 0, 0.8, 0.15);
}
