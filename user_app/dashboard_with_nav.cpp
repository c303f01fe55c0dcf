#include "dashboard_with_nav.h"

#include "core/theme.h"
#include "core/ui/icon_button.h"
#include "core/ui/navigation_bar.h"
#include "core/ui/pill.h"
#include "core/ui/pushed_page.h"
#include "features/my_files/dashboard_screen.h"
#include "features/notifications/notifications_screen.h"
#include "features/pdf_tools/pdf_tools_screen.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

DashboardWithNav::DashboardWithNav(ApiService& api, QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_body(new QStackedWidget)
    , m_files(new DashboardScreen(m_api))
    , m_alerts(new NotificationsScreen(m_api))
    , m_bar(new NavigationBar({
          {tr("Files"), QStringLiteral("folder_outline"), QStringLiteral("folder")},
          {tr("PDF Tools"), QStringLiteral("picture_as_pdf_outline"),
           QStringLiteral("picture_as_pdf")},
          {tr("Alerts"), QStringLiteral("notifications_outline"), QStringLiteral("notifications")},
      })) {
    // The canvas behind the bar is the bar's colour.
    Palette::fill(*this, Role::surface);

    // All three are made at once, so each starts its own loading as soon as the user is in.
    m_body->addWidget(m_files);
    m_body->addWidget(new PdfToolsScreen(m_api));
    m_body->addWidget(m_alerts);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_body, 1);
    layout->addWidget(m_bar);
    connect(m_bar, &NavigationBar::tapped, this, &DashboardWithNav::showPage);
    connect(m_alerts, &NotificationsScreen::loaded, this, &DashboardWithNav::notificationsLoaded);
    m_files->setOnOpenNotifications([this] { openNotifications(); });
    refresh();
}

DashboardWithNav::~DashboardWithNav() = default;

// Null for an index outside the stack, as QStackedWidget::widget() returns.
QWidget* DashboardWithNav::page(int index) const {
    return m_body->widget(index);
}

void DashboardWithNav::setOnSignOut(std::function<void()> signOut) {
    m_files->setOnSignOut(std::move(signOut));
}

void DashboardWithNav::askToSignOut() {
    showPage(filesPage);
    m_files->askToSignOut();
}

void DashboardWithNav::showPage(int index) {
    setState([&] { _currentIndex = index; });
}

void DashboardWithNav::setUnreadCount(qint64 count) {
    const QString badge = Pill::countText(count);
    const QString spoken = tr("%1 unread").arg(count);
    m_bar->setBadge(alertsPage, badge, spoken);
    m_files->notificationsButton()->setBadge(badge, spoken);
}

void DashboardWithNav::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void DashboardWithNav::refresh() {
    m_body->setCurrentIndex(_currentIndex);
    m_bar->setCurrentIndex(_currentIndex);
}

void DashboardWithNav::openNotifications() {
    // A fresh screen on each push; closing it reloads nothing behind it.
    auto* page = new PushedPage(this);
    auto* screen = new NotificationsScreen(m_api);
    connect(screen, &NotificationsScreen::loaded, this, &DashboardWithNav::notificationsLoaded);
    screen->setOnBack([page = QPointer<PushedPage>(page)] {
        if (page)
            page->back();
    });
    page->setContent(screen);
    page->open();
}
