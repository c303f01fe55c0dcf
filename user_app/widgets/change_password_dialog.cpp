#include "widgets/change_password_dialog.h"

#include "core/ui/text_field.h"

#include <QJsonObject>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

TextField* passwordField(const QString& label, const char* objectName) {
    auto* field = new TextField(label);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setPasswordMode(true);
    field->setRevealToggleVisible(false);
    return field;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(ApiService& api, QWidget* anyWidgetInWindow)
    : FormDialog(anyWidgetInWindow)
    , m_api(api)
    , _currentController(passwordField(tr("Current Password"), "currentPassword"))
    , _newController(passwordField(tr("New Password (min 4 chars)"), "newPassword"))
    , _confirmController(passwordField(tr("Confirm New Password"), "confirmPassword")) {
    setTitle(tr("🔑 Change Password"));

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As wide as this where the window leaves room, narrower where it does not.
    layout->addSpacerItem(new QSpacerItem(kContentWidth, 0, QSizePolicy::Preferred));
    for (TextField* field : {_currentController, _newController, _confirmController}) {
        if (field != _currentController)
            layout->addSpacing(kFieldGap);
        layout->addWidget(field);
    }
    addErrorLine(*layout, kFieldGap);
    setContent(content);

    addAction(tr("Cancel"), false);
    addSubmitButton(tr("Change Password"));
    submitOnEnter(*_confirmController);
    refresh();
}

std::optional<QString> ChangePasswordDialog::check() const {
    const QString current = _currentController->text();
    const QString next = _newController->text();
    // One complaint at a time, the first that applies; an empty confirmation fails the last.
    if (current.isEmpty() || next.isEmpty())
        return tr("Fill all fields");
    if (next.size() < 4)
        return tr("New password must be at least 4 characters");
    if (next != _confirmController->text())
        return tr("New passwords do not match");
    return std::nullopt;
}

QCoro::Task<QJsonObject> ChangePasswordDialog::request() {
    QJsonObject body;
    body.insert(QStringLiteral("currentPassword"), _currentController->text());
    body.insert(QStringLiteral("newPassword"), _newController->text());
    return m_api.post(QStringLiteral("/api/auth/change-password"), body);
}
