#include "features/auth/setup_screen.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/text_field.h"
#include "features/auth/auth_page.h"
#include "features/auth/sign_in.h"
#include "services/api_service.h"

#include <QJsonObject>
#include <QPointer>
#include <QVBoxLayout>

namespace {
const QString kEnterPassword = QStringLiteral("Enter a password");
const QString kTooShort = QStringLiteral("Password must be at least 4 characters");
const QString kNoMatch = QStringLiteral("Passwords do not match");
} // namespace

SetupScreen::SetupScreen(ApiService& api, QString displayName, QString inviteCode,
                         SignedIn onSetupComplete, QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_displayName(std::move(displayName))
    , m_inviteCode(std::move(inviteCode))
    , m_onSetupComplete(std::move(onSetupComplete)) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new AuthPage(QStringLiteral("waving_hand"), Role::success,
                          QStringLiteral("Welcome, %1!").arg(m_displayName),
                          QStringLiteral("Set up your password to get started"), TextStyle::Body,
                          QStringLiteral("Get Started"), this);
    layout->addWidget(m_page);
    m_page->button()->setObjectName(QStringLiteral("getStartedButton"));
    _passController = m_page->addPasswordField(QStringLiteral("Password (min 4 chars)"),
                                               QStringLiteral("passwordField"));
    _confirmController = m_page->addPasswordField(QStringLiteral("Confirm Password"),
                                                  QStringLiteral("confirmField"));
    _passController->setFocus(Qt::OtherFocusReason); // the password is typed at once
    connect(_passController, &TextField::submitted, this,
            [this] { _confirmController->setFocus(Qt::TabFocusReason); });
    connect(_confirmController, &TextField::submitted, this, [this] { _setPassword(); });
    connect(m_page->button(), &Button::clicked, this, [this] { _setPassword(); });
    refresh();
}

SetupScreen::~SetupScreen() = default;

void SetupScreen::offerToKeep(bool storeAvailable, bool checked) {
    m_page->offerToKeep(storeAvailable, checked);
}

// The refresh comes after the change, as it reads the state that the change has just written.
void SetupScreen::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void SetupScreen::refresh() {
    m_page->showError(_error.value_or(QString()));
    // Busy: the button ignores clicks and shows the white ring in place of its label.
    m_page->button()->setBusy(_isLoading);
}

QCoro::Task<> SetupScreen::_setPassword() {
    const QPointer<SetupScreen> self(this);
    const QString password = _passController->text();
    const QString confirmation = _confirmController->text();
    std::optional<QString> problem;
    if (password.isEmpty())
        problem = kEnterPassword;
    else if (password.size() < kMinPasswordLength) // UTF-16 code units
        problem = kTooShort;
    else if (password != confirmation)
        problem = kNoMatch;
    if (problem) {
        setState([&] { _error = problem; });
        co_return;
    }
    setState([&] {
        _isLoading = true;
        _error.reset();
    });

    // Built before the co_await: GCC 12 rejects an initializer list inside one.
    const QJsonObject body{{QStringLiteral("inviteCode"), m_inviteCode},
                           {QStringLiteral("password"), password}};
    std::optional<QString> token;
    std::optional<QString> failure;
    try {
        co_await m_api.post(QStringLiteral("/api/auth/set-password"), body);
        // The screen may have gone while the password was stored; then nobody signs in.
        if (self)
            token = co_await signIn(m_api, m_inviteCode, password);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (!token) {
        setState([&] {
            _error = failure;
            _isLoading = false;
        });
        co_return;
    }
    m_api.setToken(*token);
    m_onSetupComplete(m_page->keepSignedIn());
    if (self)
        setState([&] { _isLoading = false; });
}
