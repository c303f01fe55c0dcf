#include "user_shell.h"

#include "alert_watch.h"
#include "dashboard_with_nav.h"
#include "features/auth/login_screen.h"
#include "features/auth/setup_screen.h"
#include "features/connect/connect_screen.h"

#include <QVBoxLayout>

UserShell::UserShell(QWidget* parent)
    : UserShell(DiscoveryConfig::standard(), parent) {}

UserShell::UserShell(DiscoveryConfig discovery, QWidget* parent)
    : QWidget(parent)
    , m_discovery(std::move(discovery))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_stage = createStageScreen();
    m_layout->addWidget(m_stage);
}

UserShell::~UserShell() = default;

void UserShell::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void UserShell::refresh() {
    if (m_shownScreen == _screen)
        return;
    // A new stage replaces the old screen at once; the old one and its state are gone.
    m_shownScreen = _screen;
    QWidget* old = m_stage;
    m_stage = createStageScreen();
    // The old widget's layout item is handed back to be freed.
    delete m_layout->replaceWidget(old, m_stage);
    old->hide();
    old->deleteLater();
    m_stage->show();
}

QWidget* UserShell::createStageScreen() {
    switch (_screen) {
    case AppScreen::connect:
        return new ConnectScreen(
            _api,
            [this](const QString& displayName, const QString& inviteCode, bool firstTime) {
                _onInviteFound(displayName, inviteCode, firstTime);
            },
            m_discovery, this);
    case AppScreen::setup:
        return new SetupScreen(
            _api, _displayName, _inviteCode, [this] { _onSetupComplete(); }, this);
    case AppScreen::login:
        return new LoginScreen(
            _api, _inviteCode, _displayName, [this] { _onLoginSuccess(); }, this);
    case AppScreen::dashboard:
        break;
    }
    auto* dashboard = new DashboardWithNav(_api, this);
    new AlertWatch(*dashboard, _api, AlertWatch::Setup::system()); // the dashboard owns it
    return dashboard;
}

void UserShell::_onInviteFound(const QString& displayName, const QString& inviteCode,
                               bool firstTime) {
    setState([&] {
        _displayName = displayName;
        _inviteCode = inviteCode;
        _screen = firstTime ? AppScreen::setup : AppScreen::login;
    });
}

void UserShell::_onSetupComplete() {
    setState([&] { _screen = AppScreen::dashboard; });
}

void UserShell::_onLoginSuccess() {
    setState([&] { _screen = AppScreen::dashboard; });
}
