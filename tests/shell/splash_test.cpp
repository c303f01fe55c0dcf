/*
 * Sets the time of a splash screen's animation by hand and compares the opacities, scale, slide
 * and dots it then reports, so those cases need no waiting. They share m_splash, which init()
 * builds anew for each case and which is never shown. The hexagon case instead paints the logo
 * into an image and probes single pixels. The hand-over case builds a second splash with working
 * callbacks inside a host widget and lets its real timer run out.
 */
#include "core/app_info.h"
#include "core/theme.h"
#include "features/splash/splash_screen.h"
#include "support/posted_events.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// The splash's own curve for the logo's growth, written out.
qreal elasticOut(qreal t) {
    // At t = 0.5 the sine's argument is 0.4 * 2 pi / 0.4, a full turn, so the result is 1. At t =
    // 0.25 it is 0.75 pi: 2^-2.5 * 0.7071 + 1 = 1.125, above the final size.
    return std::pow(2.0, -10 * t) * std::sin((t - 0.1) * 2 * std::numbers::pi / 0.4) + 1;
}

} // namespace

class SplashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every case and every data row, so no time set by one case carries
    // over to the next.
    void init() {
        m_splash = std::make_unique<SplashScreen>(nullptr, nullptr);
        m_splash->resize(1280, 720);
    }

    // The later time is set first: what the splash reports has to follow from the current time
    // alone, not from the frames before it.
    void atPointFourSecondsOfGrowth() {
        // 0.6 s is half of the logo's 1.2 s: the elastic curve has already swung past 1 and back.
        at(600);
        QCOMPARE(m_splash->subtitleOpacity(), 0.0);
        QVERIFY(m_splash->logoOpacity() > 0.0 && m_splash->logoOpacity() < 1.0);
        QVERIFY(qFuzzyCompare(m_splash->logoScale(), elasticOut(0.5)));
        at(300); // a quarter of the growth: larger than its final size
        QVERIFY(qFuzzyCompare(m_splash->logoScale(), elasticOut(0.25)));
        QVERIFY(m_splash->logoScale() > 1.0);
        QCOMPARE(m_splash->developerOpacity(), 0.0);
    }

    void creditIsSlidingInAtTwoSeconds() {
        at(2000);
        QVERIFY(m_splash->developerOpacity() > 0.0 && m_splash->developerOpacity() < 1.0);
        // The slide is measured in heights of the block: it falls from 0.5 at 1.8 s to 0 at 3 s at
        // the latest, so at 2 s it must lie strictly between.
        QVERIFY(m_splash->developerSlide().y() > 0.0 && m_splash->developerSlide().y() < 0.5);
        QCOMPARE(m_splash->developerSlide().x(), 0.0);
        QCOMPARE(m_splash->logoScale(), 1.0);
        at(1800); // the slide starts half the block's height below its place
        QCOMPARE(m_splash->developerSlide(), QPointF(0.0, 0.5));
    }

    void stillAfterThreeSeconds_data() {
        QTest::addColumn<int>("ms");
        QTest::newRow("3.0 s") << 3000;
        QTest::newRow("end of the animation, any later time") << 3500;
    }
    void stillAfterThreeSeconds() {
        QFETCH(int, ms);
        at(ms);
        QCOMPARE(m_splash->logoScale(), 1.0);
        QCOMPARE(m_splash->logoOpacity(), 1.0);
        QCOMPARE(m_splash->subtitleOpacity(), 1.0);
        QCOMPARE(m_splash->developerOpacity(), 1.0);
        QCOMPARE(m_splash->developerSlide(), QPointF(0.0, 0.0));
        // Continuing the 500 ms steps of the dots, 3500 ms would be step 7 and light dot 2.
        // Expecting dot 0 in both rows checks that the dots come to rest at 3 s.
        QVERIFY(m_splash->dotHighlighted(0));
        QVERIFY(!m_splash->dotHighlighted(1) && !m_splash->dotHighlighted(2));
    }

    void dotsLightUpRightToLeft_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("dot");
        // One entry for each 500 ms step, sampled in its middle to stay clear of the changes: step
        // 2 is 2 * 500 + 250 = 1250 ms and expects dot 1.
        const int order[] = {0, 2, 1, 0, 2, 1};
        for (int step = 0; step < 6; ++step)
            QTest::addRow("%d ms", step * 500 + 250) << step * 500 + 250 << order[step];
    }
    void dotsLightUpRightToLeft() {
        QFETCH(int, ms);
        QFETCH(int, dot);
        at(ms);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_splash->dotHighlighted(i), i == dot);
    }

    void hexagonsStandOnAPoint() {
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is read.
            QPainter painter(&image);
            HexLogoPainter::paint(painter, image.size());
        }
        // Any alpha above 0 counts, so the faint edge pixels of a smoothed line count as drawn
        // too.
        const auto inked = [&](int x, int y) {
            return qAlpha(image.pixel(x, y)) > 0;
        };
        // Outer radius 45.6: vertices straight above and below the centre, vertical sides.
        QVERIFY(inked(60, 14));
        QVERIFY(inked(60, 105));
        // Half the width is 45.6 * cos 30 degrees = 39.5, which puts the sides at x = 20.5 and
        // 99.5. Either of two neighbouring columns may carry the line.
        QVERIFY(inked(20, 60) || inked(21, 60));
        QVERIFY(inked(99, 60) || inked(100, 60));
        // Inner radius 30, and nothing filled in between.
        QVERIFY(inked(60, 30));
        QVERIFY(!inked(60, 60));
        // y = 22 lies between the outer vertex at 60 - 45.6 = 14.4 and the inner one at 60 - 30 =
        // 30.
        QVERIFY(!inked(60, 22));
        QVERIFY(!inked(0, 0));
    }

    void handsOverOnceAfterThreeAndAHalfSeconds() {
        int built = 0;
        QWidget host;
        QPointer<QWidget> shown;
        // The host owns this splash as its parent, so nothing here deletes it.
        auto* splash = new SplashScreen(
            [&built] {
                ++built;
                return std::make_unique<QWidget>();
            },
            [&shown, &host](std::unique_ptr<QWidget> next) {
                // The released widget has no owner until setParent() on the next line gives it to
                // the host.
                shown = next.release();
                shown->setParent(&host);
            },
            &host);
        QPointer<SplashScreen> alive(splash);
        QVERIFY(!splash->handOverTimer().isActive()); // the clock starts when it is first shown
        host.show();
        QVERIFY(splash->handOverTimer().isActive());
        QVERIFY(splash->handOverTimer().isSingleShot());
        QCOMPARE(splash->handOverTimer().interval(), 3500);

        // The real timer needs 3.5 s; the limit leaves 2.5 s more for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(built, 1, 6000);
        QVERIFY(shown);
        splash->hide();
        splash->show(); // shown again: the hand-over does not come back
        // Events still queued are delivered before counting, so that a second hand-over waiting
        // among them would show in `built`.
        QVERIFY(deliverPostedEvents());
        QCOMPARE(built, 1);
        QVERIFY(!splash->handOverTimer().isActive());
        // The splash does not delete itself after handing over; it stays with its parent.
        QVERIFY(alive);
    }

    // Everything the splash paints is text to a screen reader too.
    void screenReadersReadThePaintedTexts() {
        QAccessibleInterface* splash = QAccessible::queryAccessibleInterface(m_splash.get());
        QVERIFY(splash);
        QCOMPARE(splash->text(QAccessible::Name), QStringLiteral("Tarnel"));
        QCOMPARE(splash->text(QAccessible::Description),
                 QStringLiteral("Filesystem\nDeveloped by ") + AppInfo::developerName);
    }

private:
    void at(int ms) { m_splash->controller().setCurrentTime(ms); }

    std::unique_ptr<SplashScreen> m_splash;
};

QTEST_MAIN(SplashTest)
#include "splash_test.moc"
