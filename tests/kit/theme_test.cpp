/*
 * Checks that themes compare as values, that installing one makes it the current theme, and that a
 * bare widget then shows the dark background. Installing acts on the shared application, so the
 * test that installs a custom theme puts the dark one back at its end.
 */
#include "core/theme.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    void darkThemeIsTheSameOnEveryRead();
    void installedThemeIsTheCurrentOne();
    void widgetWithoutBackgroundShowsTheScreenBackground();
};

void ThemeTest::darkThemeIsTheSameOnEveryRead() {
    const ThemeData first = AppTheme::darkTheme();
    ThemeData changed = first;
    changed.raisedButton.radius = 0;
    QVERIFY(!(changed == first)); // the comparison sees a single field
    QVERIFY(AppTheme::darkTheme() == first);
}

void ThemeTest::installedThemeIsTheCurrentOne() {
    ThemeData custom = AppTheme::darkTheme();
    custom.card.radius = 3;
    AppTheme::install(*qApp, custom);
    QVERIFY(AppTheme::current() == custom);
    AppTheme::install(*qApp, AppTheme::darkTheme());
    QVERIFY(AppTheme::current() == AppTheme::darkTheme());
}

void ThemeTest::widgetWithoutBackgroundShowsTheScreenBackground() {
    AppTheme::install(*qApp, AppTheme::darkTheme());
    QWidget screen;
    screen.resize(64, 48);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // The pixel sampled from this rendering proves what is drawn, while the palette check below
    // proves which colour the widget was given.
    const QImage image = screen.grab().toImage();
    QCOMPARE(image.pixelColor(32, 24).rgba(), 0xFF111827u);
    QCOMPARE(screen.palette().color(QPalette::Window).rgba(), 0xFF111827u);
}

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
