/*
 * Draws either a fixed arc for a known value or an endlessly turning one. A looping animation
 * supplies a phase t from 0 to 1, and a counter of finished loops carries the angle over from one
 * loop to the next. Setting a value, showing and hiding lead to updateSpinning(), which decides
 * whether the animation runs, and paintEvent() computes the arc afresh from the value or from the
 * phase.
 */
#include "core/ui/progress_ring.h"

#include "core/theme.h"
#include "core/ui/easing.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {
// Per cycle the head runs ahead by this much, then the tail catches up.
constexpr qreal kGrowDegrees = 270;
// The whole arc also turns this much per cycle, so the ring never stands still.
constexpr qreal kTurnDegrees = 180;
// The shortest arc, so the indicator never vanishes.
constexpr qreal kMinSweepDegrees = 10;

// A quarter from the top, with arguments 0 and 90, becomes a start of 1440 and a span of -1440;
// the negative span is what makes Qt draw clockwise.
void drawClockwiseArc(QPainter& painter, const QRectF& rect, qreal fromTopDegrees,
                      qreal sweepDegrees) {
    // Qt counts counter-clockwise from three o'clock, in sixteenths of a degree.
    painter.drawArc(rect, qRound((90 - fromTopDegrees) * 16), qRound(-sweepDegrees * 16));
}
} // namespace

ProgressRing::ProgressRing(QWidget* parent)
    : QWidget(parent)
    , m_color(AppTheme::current().colorScheme.primary)
    , m_trackColor(Qt::transparent)
    , m_spin(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(kCycleMs);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_spin, &QVariantAnimation::currentLoopChanged, this, [this] { ++m_cycle; });
}

void ProgressRing::setValue(std::optional<qreal> value) {
    if (value)
        value = std::clamp<qreal>(*value, 0, 1);
    m_value = value;
    updateSpinning();
    update();
}

void ProgressRing::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ProgressRing::setTrackColor(const QColor& color) {
    m_trackColor = color;
    update();
}

void ProgressRing::setStrokeWidth(qreal width) {
    m_strokeWidth = width;
    update();
}

void ProgressRing::setDiameter(int diameter) {
    m_diameter = diameter;
    updateGeometry();
    update();
}

QSize ProgressRing::sizeHint() const {
    return {m_diameter, m_diameter};
}

// Qt has already updated isVisible() when a show or hide event arrives, so both handlers can share
// the same test.
void ProgressRing::showEvent(QShowEvent*) {
    updateSpinning();
}

void ProgressRing::hideEvent(QHideEvent*) {
    updateSpinning();
}

void ProgressRing::updateSpinning() {
    // Only a visible, indeterminate ring costs timer ticks.
    const bool spin = !m_value && isVisible();
    // A ring that is already turning is left alone, so setting no value twice does not disturb its
    // phase.
    if (spin && m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    else if (!spin)
        m_spin->stop();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // The pen is centred on its path, so half the stroke would fall outside the widget. A 48 pixel
    // ring with a stroke of 4 is drawn along a circle 44 across.
    const qreal inset = m_strokeWidth / 2;
    const QRectF ring = QRectF((width() - side) / 2, (height() - side) / 2, side, side)
                            .adjusted(inset, inset, -inset, -inset);

    if (m_trackColor.isValid() && m_trackColor.alpha() > 0) {
        painter.setPen(QPen(m_trackColor, m_strokeWidth));
        painter.drawEllipse(ring);
    }
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);

    if (m_value) {
        // A full ring is a closed ellipse without caps, and zero draws nothing, as the round caps
        // would leave a dot even on an empty arc.
        if (*m_value >= 1)
            painter.drawEllipse(ring);
        else if (*m_value > 0)
            drawClockwiseArc(painter, ring, 0, *m_value * 360);
        return;
    }
    const qreal t = m_spin->currentValue().toReal();
    static const QEasingCurve ease = Easing::standard();
    // The head moves in the first half of the cycle and the tail in the second.
    const qreal head = kGrowDegrees * ease.valueForProgress(std::min<qreal>(1, 2 * t));
    const qreal tail = kGrowDegrees * ease.valueForProgress(std::max<qreal>(0, 2 * t - 1));
    // Each cycle starts where the last one's tail stopped.
    const qreal cycleStart = std::fmod(m_cycle * (kGrowDegrees + kTurnDegrees), 360.0);
    // In cycle 0, with a curve running from 0 to 1, t = 0.5 has the head at 270 and the tail at 0,
    // a sweep of 280. At t = 1 both are at 270 and the sweep is 10 again; the arc then starts at
    // 180 + 270 = 450, the same angle as the 90 from which cycle 1 begins.
    drawClockwiseArc(painter, ring, cycleStart + t * kTurnDegrees + tail,
                     head - tail + kMinSweepDegrees);
}
