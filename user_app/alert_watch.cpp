/*
 * Joins the checker's signals to the places that show alerts: the navigation, the tray icon and
 * the desktop notifier. It also decides, through the window's close handler, whether closing hides
 * the window or ends in a real close, and it remembers a hidden window so that its own end can
 * bring it back.
 */
#include "alert_watch.h"

#include "dashboard_with_nav.h"
#include "features/notifications/alert_notice.h"
#include "features/notifications/alert_tray.h"
#include "platform/app_window.h"
#include "platform/desktop_notifier.h"

#include <QGuiApplication>

AlertWatch::Setup AlertWatch::Setup::system() {
    return {.timer = std::make_unique<SystemCheckTimer>(),
            .intervalMs = AlertChecker::intervalFromEnvironment(),
            .notifier = &DesktopNotifier::forSystem,
            .window = &AppWindow::instance()};
}

AlertWatch::AlertWatch(DashboardWithNav& navigation, ApiService& api, Setup setup)
    : QObject(&navigation)
    , m_navigation(navigation)
    , m_window(setup.window ? *setup.window : AppWindow::instance())
    , m_checker(new AlertChecker(api, std::move(setup.timer), setup.intervalMs, this))
    , m_tray(std::make_unique<AlertTray>()) {
    // The notifier gets the tray's icon, so the tray must outlive it; the order of the member
    // declarations sees to that.
    if (setup.notifier)
        m_notifier = setup.notifier(m_tray->icon());
    if (m_notifier)
        connect(m_notifier.get(), &DesktopNotifier::clicked, this, &AlertWatch::showAlerts);

    connect(m_checker, &AlertChecker::unreadCountChanged, this, [this](qint64 count) {
        m_navigation.setUnreadCount(count);
        m_tray->setUnreadCount(count);
    });
    connect(m_checker, &AlertChecker::arrived, this, &AlertWatch::notifyOf);
    // Lists loaded by the page go through the same checker, so their counts reach the navigation
    // and the tray by the connection above.
    connect(&navigation, &DashboardWithNav::notificationsLoaded, m_checker, &AlertChecker::take);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    m_checker->windowActivated();
            });

    connect(m_tray.get(), &AlertTray::openRequested, this, &AlertWatch::showWindow);
    connect(m_tray.get(), &AlertTray::alertsRequested, this, &AlertWatch::showAlerts);
    connect(m_tray.get(), &AlertTray::quitRequested, this, [this] { m_window.close(); });
    m_window.setCloseHandler([this] {
        // Asked afresh at each close.
        m_hidden = m_tray->keepsRunning();
        return m_hidden;
    });

    // The Alerts page loads the list at sign-in and hands it over: the first check comes later.
    m_checker->startAfterInterval();
}

AlertWatch::~AlertWatch() {
    // The handler uses this object and its tray, and the window may live on, so it is removed
    // first.
    m_window.setCloseHandler(nullptr);
    // Without the tray icon, nothing could bring a hidden window back.
    if (m_hidden)
        m_window.show();
}

void AlertWatch::setOnSignOut(std::function<void()> signOut) {
    if (!signOut) {
        m_tray->setOnSignOut(nullptr);
        return;
    }
    // signOut() comes last because it may destroy this watch along with the navigation.
    m_tray->setOnSignOut([this, signOut = std::move(signOut)] {
        showWindow();
        signOut();
    });
}

bool AlertWatch::alertsPageInView() const {
    return m_navigation.currentIndex() == DashboardWithNav::alertsPage &&
           m_navigation.isVisible() && m_navigation.isActiveWindow();
}

void AlertWatch::showAlerts() {
    showWindow();
    m_navigation.showPage(DashboardWithNav::alertsPage);
}

void AlertWatch::showWindow() {
    // Cleared so that the destructor does not show a window that is already back.
    m_hidden = false;
    m_window.show();
}

void AlertWatch::notifyOf(const QList<QJsonObject>& entries) {
    if (!m_notifier || alertsPageInView())
        return;
    const AlertNotice notice = AlertNotice::of(entries);
    m_notifier->notify(notice.title, notice.message);
}
