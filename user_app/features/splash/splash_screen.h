#pragma once

#include <QEasingCurve>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

// A value that follows a stretch [begin, end] of a controller's progress through a curve.
struct IntervalCurve {
    qreal begin = 0;
    qreal end = 1;
    QEasingCurve curve;

    [[nodiscard]] qreal at(qreal progress) const;
};

// The first screen: the logo grows in, the name fades in, the developer credit slides up with
// three pulsing dots; 3.5 s after it was first shown it hands over to the screen that follows.
class SplashScreen : public QWidget {
    Q_OBJECT

public:
    using ScreenFactory = std::function<std::unique_ptr<QWidget>()>;
    // Called with the following screen when the splash is done; the receiver puts it in the
    // splash screen's place for good.
    using Replace = std::function<void(std::unique_ptr<QWidget>)>;

    static constexpr int durationMs = 3000;
    static constexpr int handOverMs = 3500;

    SplashScreen(ScreenFactory next, Replace replace, QWidget* parent = nullptr);

    // The animation; tests drive it by setting its current time.
    [[nodiscard]] QVariantAnimation& controller() { return m_controller; }
    [[nodiscard]] const QTimer& handOverTimer() const { return m_handOver; }

    [[nodiscard]] qreal logoScale() const { return m_logoScale.at(value()); }
    [[nodiscard]] qreal logoOpacity() const { return m_logoOpacity.at(value()); }
    [[nodiscard]] qreal subtitleOpacity() const { return m_subtitleOpacity.at(value()); }
    [[nodiscard]] qreal developerOpacity() const { return m_developerOpacity.at(value()); }
    // The credit block's offset, in multiples of its own size.
    [[nodiscard]] QPointF developerSlide() const;
    [[nodiscard]] bool dotHighlighted(int position) const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where each piece is painted in the current size.
    struct Layout {
        qreal centreX = 0;
        QRectF logo;
        qreal nameTop = 0, nameHeight = 0;
        qreal subtitleTop = 0, subtitleHeight = 0;
        QRectF pill;           // the developer credit, before it slides
        qreal creditBlock = 0; // the credit and the dots under it
    };

    [[nodiscard]] static Layout layoutFor(const QSizeF& size);
    void paintLogo(QPainter& painter, const Layout& layout) const;
    void paintTitles(QPainter& painter, const Layout& layout) const;
    void paintCredit(QPainter& painter, const Layout& layout) const;
    [[nodiscard]] qreal value() const;
    void handOver();

    ScreenFactory m_next;
    Replace m_replace;
    QVariantAnimation m_controller;
    QTimer m_handOver;
    bool m_started = false;
    IntervalCurve m_logoScale, m_logoOpacity, m_subtitleOpacity, m_developerOpacity,
        m_developerSlide;
};

// The two hexagon outlines behind the logo's icon.
class HexLogoPainter {
public:
    static void paint(QPainter& painter, const QSizeF& size);
};
