#pragma once

#include "core/ui/dialog.h"
#include "services/api_service.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Button;
class QLabel;
class TextField;

// Replaces the signed-in member's password: the current one and the new one twice, checked here,
// then sent to the hub. Closes with true once the hub accepted the change, false for "Cancel",
// and no result when dismissed; the member stays signed in either way.
class ChangePasswordDialog : public Dialog {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 320;
    static constexpr int kFieldGap = 12;

    ChangePasswordDialog(ApiService& api, QWidget* anyWidgetInWindow);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] std::optional<QString> error() const { return _error; }
    [[nodiscard]] Button* changeButton() const { return m_change; }

private:
    void setState(const std::function<void()>& change);
    void refresh();
    QCoro::Task<> _changePassword();
    // What is wrong with the entries, as typed, before anything is sent; nothing when all is well.
    [[nodiscard]] static std::optional<QString> check(const QString& current, const QString& next,
                                                      const QString& confirm);

    ApiService& m_api;
    TextField* _currentController;
    TextField* _newController;
    TextField* _confirmController;
    bool _isLoading = false;
    std::optional<QString> _error;

    QLabel* m_error;
    Button* m_change;
};
