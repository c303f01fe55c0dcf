#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ApiService;
class AuthPage;
class TextField;

// First-time setup: the user chooses a password, the hub stores it, and the client signs in with
// it at once, storing the token in the shared client before onSetupComplete, which hears the state
// of the "Keep me signed in" box.
class SetupScreen : public QWidget {
    Q_OBJECT

public:
    // Called once signed in, with whether the member asked to stay signed in.
    using SignedIn = std::function<void(bool keepSignedIn)>;

    static constexpr int kMinPasswordLength = 4;

    SetupScreen(ApiService& api, QString displayName, QString inviteCode, SignedIn onSetupComplete,
                QWidget* parent = nullptr);
    ~SetupScreen() override;

    // The "Keep me signed in" box, as AuthPage::offerToKeep.
    void offerToKeep(bool storeAvailable, bool checked);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }

private:
    void setState(const std::function<void()>& change);
    void refresh();
    QCoro::Task<> _setPassword();

    // What the screen is given.
    ApiService& m_api;
    QString m_displayName;
    QString m_inviteCode;
    SignedIn m_onSetupComplete;

    // State, by the design's names.
    bool _isLoading = false;
    std::optional<QString> _error;

    // Widgets, made once and refreshed from the state (the fields by the design's names).
    TextField* _passController = nullptr;
    TextField* _confirmController = nullptr;
    AuthPage* m_page = nullptr;
};
