#include "features/auth/login_screen.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/text_field.h"
#include "features/auth/auth_page.h"
#include "features/auth/sign_in.h"
#include "services/api_service.h"

#include <QPointer>
#include <QVBoxLayout>

LoginScreen::LoginScreen(ApiService& api, QString inviteCode, QString displayName,
                         SignedIn onLoginSuccess, QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_inviteCode(std::move(inviteCode))
    , m_displayName(std::move(displayName))
    , m_onLoginSuccess(std::move(onLoginSuccess)) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new AuthPage(QStringLiteral("person_outline"), Role::accent,
                          QStringLiteral("Welcome back, %1!").arg(m_displayName),
                          QStringLiteral("Code: %1").arg(m_inviteCode), TextStyle::Caption,
                          QStringLiteral("Sign In"), this);
    layout->addWidget(m_page);
    m_page->button()->setObjectName(QStringLiteral("signInButton"));
    _passController =
        m_page->addPasswordField(QStringLiteral("Password"), QStringLiteral("passwordField"));
    _passController->setFocus(Qt::OtherFocusReason); // the password is typed at once
    // Enter signs in again even while a sign-in runs (the busy button ignores clicks only).
    connect(_passController, &TextField::submitted, this, [this] { _login(); });
    connect(m_page->button(), &Button::clicked, this, [this] { _login(); });
    refresh();
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::offerToKeep(bool storeAvailable, bool checked) {
    m_page->offerToKeep(storeAvailable, checked);
}

void LoginScreen::showError(const QString& error) {
    setState([&] { _error = error; });
}

// `change` runs and finishes before this returns, so callers may capture their locals by
// reference.
void LoginScreen::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void LoginScreen::refresh() {
    m_page->showError(_error.value_or(QString()));
    // Busy: the button ignores clicks and shows the white ring in place of its label.
    m_page->button()->setBusy(_isLoading);
}

QCoro::Task<> LoginScreen::_login() {
    const QPointer<LoginScreen> self(this);
    const QString password = _passController->text();
    if (password.isEmpty()) {
        setState([&] { _error = QStringLiteral("Enter your password"); });
        co_return;
    }
    setState([&] {
        _isLoading = true;
        _error.reset();
    });

    std::optional<QString> token;
    try {
        token = co_await signIn(m_api, m_inviteCode, password);
    } catch (...) {
        token.reset(); // whatever went wrong, the user sees the same message
    }
    if (!self)
        co_return;
    if (!token) {
        setState([&] {
            _error = QStringLiteral("Invalid password");
            _isLoading = false;
        });
        co_return;
    }
    m_api.setToken(*token);
    m_onLoginSuccess(m_page->keepSignedIn());
    if (self)
        setState([&] { _isLoading = false; });
}
