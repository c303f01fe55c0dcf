#pragma once

#include "services/api_service.h"
#include "widgets/form_dialog.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class Button;
class TextField;

// Replaces the signed-in member's password: the current one and the new one twice, checked here,
// then sent to the hub. Closes with true once the hub accepted the change, false for "Cancel",
// and no result when dismissed; the member stays signed in either way.
class ChangePasswordDialog : public FormDialog {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 320;
    static constexpr int kFieldGap = 12;

    ChangePasswordDialog(ApiService& api, QWidget* anyWidgetInWindow);

    [[nodiscard]] Button* changeButton() const { return submitButton(); }

private:
    [[nodiscard]] std::optional<QString> check() const override;
    [[nodiscard]] QCoro::Task<QJsonObject> request() override;

    ApiService& m_api;
    TextField* _currentController;
    TextField* _newController;
    TextField* _confirmController;
};
