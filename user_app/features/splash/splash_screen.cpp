/*
 * Plays a timed intro from one animation that runs a number from 0 to 1; the pieces read their
 * opacity, scale or offset from that number, each property through an interval and a curve. The
 * first show event starts both the animation and a separate one-shot timer. Each change of the
 * value asks for a repaint, and the paint handler works out the layout afresh and draws logo,
 * titles and credit from the current value, so no drawing state is kept between frames. When the
 * timer ends, the next screen is built and passed on.
 */
#include "features/splash/splash_screen.h"

#include "core/app_info.h"
#include "core/theme.h"
#include "core/ui/easing.h"
#include "core/ui/icon.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace {

constexpr qreal logoSize = 120;
constexpr qreal logoRadius = 30;
constexpr qreal logoIconSize = 48;
constexpr qreal logoToName = 24;
constexpr qreal nameToSubtitle = 8;
constexpr qreal pillRadius = 20;
constexpr qreal pillPaddingH = 20;
constexpr qreal pillPaddingV = 10;
constexpr qreal pillIconSize = 18;
constexpr qreal pillIconGap = 8;
constexpr qreal pillToDots = 24;
constexpr qreal dotSpace = 3;
constexpr qreal dotLarge = 6;
constexpr qreal dotSmall = 4;
// An opacity that draws nothing: the raster engine rounds opacities to 1/256.
constexpr qreal invisibleOpacity = 0.5 / 256;

QFont font(qreal pixelSize, qreal letterSpacing, bool bold = false) {
    QFont f;
    f.setPixelSize(static_cast<int>(pixelSize));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setBold(bold);
    return f;
}

// The layout measures with this font and the painting draws with it, so a change here moves both
// together; the same holds for the three fonts below.
QFont nameFont() {
    return font(32, 3, true);
}
QFont subtitleFont() {
    return font(16, 6);
}
QFont developedByFont() {
    return font(14, 1);
}
QFont developerFont() {
    return font(16, 1, true);
}

const QString appName = QStringLiteral("Tarnel");
const QString subtitle = QStringLiteral("Filesystem");
// The trailing space is the gap before the developer's name: its advance is counted both in the
// pill's width and in the step to the name.
const QString developedBy = QStringLiteral("Developed by ");

// The curve overshoots 1 before it settles: with a period of 0.4 the logo grows roughly a quarter
// past full size, then swings back.
QEasingCurve elasticOut(qreal period) {
    QEasingCurve curve(QEasingCurve::OutElastic);
    curve.setAmplitude(1.0);
    curve.setPeriod(period);
    return curve;
}

} // namespace

// Needs begin < end, as their difference is the divisor. For the interval 0.4 to 0.7, progress
// 0.55 gives t = 0.5, which then goes through the curve; progress before or after the interval is
// held at 0 or 1.
qreal IntervalCurve::at(qreal progress) const {
    const qreal t = std::clamp((progress - begin) / (end - begin), 0.0, 1.0);
    // Curves meet their end points exactly, whatever their shape in between.
    if (t <= 0.0 || t >= 1.0)
        return t;
    return curve.valueForProgress(t);
}

// The intervals are fractions of the 3000 ms run: the logo scales until 1.2 s and fades in until
// 0.9 s, the titles fade in from 1.2 to 2.1 s, and the credit fades and slides from 1.8 to 2.7 s.
SplashScreen::SplashScreen(ScreenFactory next, Replace replace, QWidget* parent)
    : QWidget(parent)
    , m_next(std::move(next))
    , m_replace(std::move(replace))
    , m_logoScale{0.0, 0.4, elasticOut(0.4)}
    , m_logoOpacity{0.0, 0.3, Easing::cubicBezier(0.42, 0.0, 1.0, 1.0)}
    , m_subtitleOpacity{0.4, 0.7, Easing::cubicBezier(0.42, 0.0, 1.0, 1.0)}
    , m_developerOpacity{0.6, 0.9, Easing::cubicBezier(0.42, 0.0, 1.0, 1.0)}
    , m_developerSlide{0.6, 0.9, Easing::cubicBezier(0.215, 0.61, 0.355, 1.0)} {
    // Qt no longer clears the widget before painting, so paintEvent must fill the whole rectangle
    // itself, even on frames where it draws nothing else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // What the splash paints, for screen readers.
    setAccessibleName(appName);
    setAccessibleDescription(subtitle + QLatin1Char('\n') + developedBy + AppInfo::developerName);
    m_controller.setStartValue(0.0);
    m_controller.setEndValue(1.0);
    m_controller.setDuration(durationMs);
    connect(&m_controller, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // This timer runs independently of the animation and outlasts it by 500 ms, during which the
    // finished picture stands still.
    m_handOver.setSingleShot(true);
    m_handOver.setInterval(handOverMs);
    connect(&m_handOver, &QTimer::timeout, this, &SplashScreen::handOver);
}

qreal SplashScreen::value() const {
    return m_controller.currentValue().toReal();
}

// Goes from 0.5 to 0, so the credit starts half its block's height too low and ends in its layout
// position.
QPointF SplashScreen::developerSlide() const {
    return {0.0, 0.5 * (1.0 - m_developerSlide.at(value()))};
}

// The positions differ by 1 within a cycle of 3, so one dot of the three is lit at a time. At
// value 0 it is dot 0; from 1/6 it is dot 2, as 1 + 2 wraps to 0; from 1/3 it is dot 1. The light
// thus moves leftwards, 500 ms per dot.
bool SplashScreen::dotHighlighted(int position) const {
    return std::fmod(6.0 * value() + position, 3.0) < 1.0;
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; without this check, hiding and
    // reshowing would restart the intro and the timer.
    if (m_started)
        return;
    m_started = true;
    m_controller.start();
    m_handOver.start();
}

void SplashScreen::handOver() {
    // The next screen is built only now, and its ownership goes straight to the receiver. Add
    // nothing after this call that touches a member.
    if (m_replace && m_next)
        m_replace(m_next()); // this screen is gone once the call returns
}

void HexLogoPainter::paint(QPainter& painter, const QSizeF& size) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const auto hexagon = [&](qreal radius) {
        QPainterPath path;
        for (int k = 0; k < 6; ++k) {
            // Starting at -30 degrees puts vertices straight above and below the centre, so the
            // hexagon stands on a point.
            const qreal angle = k * std::numbers::pi / 3 - std::numbers::pi / 6;
            const QPointF vertex =
                centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
            if (k == 0)
                path.moveTo(vertex);
            else
                path.lineTo(vertex);
        }
        path.closeSubpath();
        return path;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::tint(Role::accent, 0.08), 1.5));
    painter.drawPath(hexagon(0.38 * size.width()));
    painter.setPen(QPen(Palette::tint(Role::accent, 0.04), 1.0));
    painter.drawPath(hexagon(0.25 * size.width()));
    painter.restore();
}

// Where the splash's pieces go in a window of `size`: a column with flexible gaps of weight 2, 1
// and 1 around the fixed pieces.
SplashScreen::Layout SplashScreen::layoutFor(const QSizeF& size) {
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    const QFontMetricsF byMetrics(developedByFont());
    const QFontMetricsF developerMetrics(developerFont());

    Layout layout;
    layout.nameHeight = nameMetrics.height();
    layout.subtitleHeight = subtitleMetrics.height();
    const qreal nameBlock = layout.nameHeight + nameToSubtitle + layout.subtitleHeight;
    const qreal pillContent =
        std::max({pillIconSize, byMetrics.height(), developerMetrics.height()});
    const qreal pillHeight = pillContent + 2 * pillPaddingV;
    const qreal pillWidth = 2 * pillPaddingH + pillIconSize + pillIconGap +
                            byMetrics.horizontalAdvance(developedBy) +
                            developerMetrics.horizontalAdvance(AppInfo::developerName);
    layout.creditBlock = pillHeight + pillToDots + dotLarge;

    const qreal fixed = logoSize + logoToName + nameBlock + layout.creditBlock;
    // In a window shorter than the fixed pieces the gaps shrink to 0 and the column runs off the
    // bottom edge. With 400 px to spare, 200 go above the logo, 100 above the pill, and the last
    // 100 remain below the dots.
    const qreal free = std::max(0.0, size.height() - fixed);
    const qreal cx = size.width() / 2.0;
    layout.centreX = cx;
    qreal y = free * 2 / 4;
    layout.logo = QRectF(cx - logoSize / 2, y, logoSize, logoSize);
    y += logoSize + logoToName;
    layout.nameTop = y;
    y += layout.nameHeight + nameToSubtitle;
    layout.subtitleTop = y;
    y += layout.subtitleHeight;
    y += free / 4;
    layout.pill = QRectF(cx - pillWidth / 2, y, pillWidth, pillHeight);
    return layout;
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Role::background);
    // Everything starts transparent: the first frames, the one the window opens with among them,
    // are the background alone, without waiting for fonts and icons to load.
    if (logoOpacity() < invisibleOpacity && subtitleOpacity() < invisibleOpacity &&
        developerOpacity() < invisibleOpacity)
        return;
    const Layout layout = layoutFor(size());
    paintLogo(painter, layout);
    paintTitles(painter, layout);
    paintCredit(painter, layout);
}

// The logo, scaled about its centre.
void SplashScreen::paintLogo(QPainter& painter, const Layout& layout) const {
    // Saving and restoring keeps this opacity and transform away from the titles, which are drawn
    // in plain widget coordinates.
    painter.save();
    painter.setOpacity(logoOpacity());
    painter.translate(layout.logo.center());
    painter.scale(logoScale(), logoScale());
    painter.translate(-logoSize / 2, -logoSize / 2);
    const QRectF box(0, 0, logoSize, logoSize);
    painter.setPen(QPen(Palette::tint(Role::accent, 0.30), 2));
    painter.setBrush(Palette::tint(Role::accent, 0.15));
    // The inset is half the pen's width, so the outline's outer edge lies on the box instead of
    // outside it.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), logoRadius, logoRadius);
    HexLogoPainter::paint(painter, box.size());
    const QPixmap icon = Icon::pixmap(QStringLiteral("cloud_upload"), Role::accent,
                                      static_cast<int>(logoIconSize), *this);
    painter.drawPixmap(QPointF((logoSize - logoIconSize) / 2, (logoSize - logoIconSize) / 2), icon);
    painter.restore();
}

// The name and the subtitle under it.
void SplashScreen::paintTitles(QPainter& painter, const Layout& layout) const {
    painter.save();
    // The name has no curve of its own and fades in together with the subtitle.
    painter.setOpacity(subtitleOpacity());
    painter.setFont(nameFont());
    painter.setPen(Role::primaryText);
    painter.drawText(QRectF(0, layout.nameTop, width(), layout.nameHeight),
                     Qt::AlignHCenter | Qt::AlignTop, appName);
    painter.setFont(subtitleFont());
    painter.setPen(Palette::tint(Role::accent, 0.80));
    painter.drawText(QRectF(0, layout.subtitleTop, width(), layout.subtitleHeight),
                     Qt::AlignHCenter | Qt::AlignTop, subtitle);
    painter.restore();
}

// The developer credit and the dots, sliding up by a share of their own height.
void SplashScreen::paintCredit(QPainter& painter, const Layout& layout) const {
    const QFontMetricsF byMetrics(developedByFont());
    painter.save();
    painter.setOpacity(developerOpacity());
    // Moves pill and dots as one; the layout's coordinates below stay those of the resting
    // position.
    painter.translate(0, developerSlide().y() * layout.creditBlock);
    const QRectF& pill = layout.pill;
    QLinearGradient gradient(pill.topLeft(), pill.topRight());
    gradient.setColorAt(0, Palette::tint(Role::accent, 0.10));
    gradient.setColorAt(1, Qt::transparent);
    painter.setBrush(gradient);
    painter.setPen(QPen(Palette::tint(Role::accent, 0.20), 1));
    painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pillRadius, pillRadius);

    qreal x = pill.left() + pillPaddingH;
    const QPixmap code = Icon::pixmap(QStringLiteral("code"), Palette::tint(Role::accent, 0.70),
                                      static_cast<int>(pillIconSize), *this);
    painter.drawPixmap(QPointF(x, pill.center().y() - pillIconSize / 2), code);
    x += pillIconSize + pillIconGap;
    painter.setFont(developedByFont());
    painter.setPen(Palette::tint(Role::primaryText, 0.60));
    const qreal byWidth = byMetrics.horizontalAdvance(developedBy);
    // The spare pixel only widens the text's box; x advances by the measured width, matching the
    // layout's sum.
    painter.drawText(QRectF(x, pill.top(), byWidth + 1, pill.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, developedBy);
    x += byWidth;
    painter.setFont(developerFont());
    painter.setPen(Role::accent);
    painter.drawText(QRectF(x, pill.top(), pill.right() - x, pill.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, AppInfo::developerName);

    // Three dots, each with 3 px of space either side, centred on one row.
    const qreal dotsY = pill.bottom() + pillToDots + dotLarge / 2;
    // With one dot lit the sum is always 6 + 4 + 4 + 18 = 32 px, so the row keeps its place while
    // the light moves.
    qreal rowWidth = 0;
    for (int i = 0; i < 3; ++i)
        rowWidth += (dotHighlighted(i) ? dotLarge : dotSmall) + 2 * dotSpace;
    qreal dx = layout.centreX - rowWidth / 2;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const bool lit = dotHighlighted(i);
        const qreal d = lit ? dotLarge : dotSmall;
        painter.setBrush(Palette::tint(Role::accent, lit ? 0.80 : 0.30));
        painter.drawEllipse(QRectF(dx + dotSpace, dotsY - d / 2, d, d));
        dx += d + 2 * dotSpace;
    }
    painter.restore();
}
