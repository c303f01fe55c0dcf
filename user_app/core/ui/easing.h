#pragma once

#include <QEasingCurve>

// The motion curves of the kit: cubic Bézier paths from (0, 0) to (1, 1).
class Easing {
public:
    [[nodiscard]] static QEasingCurve cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2);

    // For movement that starts and ends on screen.
    [[nodiscard]] static QEasingCurve standard();
    // For things that enter the screen.
    [[nodiscard]] static QEasingCurve standardDecelerate();
    // For things that leave the screen.
    [[nodiscard]] static QEasingCurve standardAccelerate();
    // For larger things that enter the screen (a bottom sheet).
    [[nodiscard]] static QEasingCurve emphasizedDecelerate();
    // For pages that move in: two segments, a slow start and a long settling end.
    [[nodiscard]] static QEasingCurve emphasized();
    // For pages that leave for good.
    [[nodiscard]] static QEasingCurve emphasizedAccelerate();
};
