#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ApiService;
class AuthPage;
class TextField;

// Sign-in for a user who already has a password. A successful sign-in stores the token in the
// shared client and calls onLoginSuccess with the state of the "Keep me signed in" box.
class LoginScreen : public QWidget {
    Q_OBJECT

public:
    // Called once signed in, with whether the member asked to stay signed in.
    using SignedIn = std::function<void(bool keepSignedIn)>;

    LoginScreen(ApiService& api, QString inviteCode, QString displayName, SignedIn onLoginSuccess,
                QWidget* parent = nullptr);
    ~LoginScreen() override;

    // The "Keep me signed in" box, as AuthPage::offerToKeep.
    void offerToKeep(bool storeAvailable, bool checked);
    // A line in the error's place from the start, such as why the member signs in again.
    void showError(const QString& error);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }

private:
    void setState(const std::function<void()>& change);
    void refresh();
    QCoro::Task<> _login();

    // What the screen is given.
    ApiService& m_api;
    QString m_inviteCode;
    QString m_displayName;
    SignedIn m_onLoginSuccess;

    // State, by the design's names.
    bool _isLoading = false;
    std::optional<QString> _error;

    // Widgets, made once and refreshed from the state (the fields by the design's names).
    TextField* _passController = nullptr;
    AuthPage* m_page = nullptr;
};
