#include "user_app.h"

#include "core/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLocale>
#include <QPropertyAnimation>
#include <QVBoxLayout>

UserApp::UserApp(SplashScreen::ScreenFactory shell, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    setWindowTitle(QStringLiteral("Tarnel"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::install(*app, AppTheme::darkTheme());
    setAutoFillBackground(true);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_home = new SplashScreen(
        std::move(shell), [this](std::unique_ptr<QWidget> page) { replaceHome(std::move(page)); },
        this);
    m_layout->addWidget(m_home);
}

void UserApp::replaceHome(std::unique_ptr<QWidget> page) {
    QWidget* old = m_home;
    // The page has no owner between release() and setParent(), which makes this widget responsible
    // for deleting it.
    m_home = page.release();
    m_home->setParent(this);
    // The old widget's layout item is handed back to be freed.
    delete m_layout->replaceWidget(old, m_home);
    old->hide();
    // Deletion waits for the event loop because this call arrives through a callback given to the
    // old screen, whose code may still be running.
    old->deleteLater();

    // The new page fades in over the background.
    auto* effect = new QGraphicsOpacityEffect(m_home);
    effect->setOpacity(0.0);
    m_home->setGraphicsEffect(effect);
    m_home->show();
    auto* fade = new QPropertyAnimation(effect, "opacity", m_home);
    fade->setDuration(pageTransitionMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Clearing the effect deletes it and lets the page paint directly again. With the page as
    // context, the handler is dropped if the page goes first.
    connect(fade, &QPropertyAnimation::finished, m_home,
            [page = m_home] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
