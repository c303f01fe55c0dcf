#include "user_shell.h"

#include <QVBoxLayout>

UserShell::UserShell(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    _api.baseUrl = QStringLiteral("http://localhost:8080");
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
    m_layout->replaceWidget(old, m_stage);
    old->hide();
    old->deleteLater();
    m_stage->show();
}

QWidget* UserShell::createStageScreen() {
    // The stage screens come with the connection and sign-in work; until then each stage shows
    // the bare background.
    auto* screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("stage"));
    screen->setAutoFillBackground(true);
    return screen;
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
