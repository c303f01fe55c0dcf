#include "widgets/change_password_dialog.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"
#include "services/hub_outcome.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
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
    : Dialog(anyWidgetInWindow)
    , m_api(api)
    , _currentController(passwordField(tr("Current Password"), "currentPassword"))
    , _newController(passwordField(tr("New Password (min 4 chars)"), "newPassword"))
    , _confirmController(passwordField(tr("Confirm New Password"), "confirmPassword"))
    , m_error(textLabel(QString(), TextStyle::Body, Role::danger)) {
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
    // The gap above the error goes with it while there is none.
    m_error->setContentsMargins(0, kFieldGap, 0, 0);
    m_error->setObjectName(QStringLiteral("errorText"));
    layout->addWidget(m_error);
    setContent(content);

    addAction(tr("Cancel"), false);
    m_change = addButton(tr("Change Password"), Button::Style::Primary);
    connect(m_change, &Button::clicked, this, [this] { _changePassword(); });
    connect(_confirmController, &TextField::submitted, this, [this] { _changePassword(); });
    refresh();
}

std::optional<QString> ChangePasswordDialog::check(const QString& current, const QString& next,
                                                   const QString& confirm) {
    // One complaint at a time, the first that applies; an empty confirmation fails the last.
    if (current.isEmpty() || next.isEmpty())
        return tr("Fill all fields");
    if (next.size() < 4)
        return tr("New password must be at least 4 characters");
    if (next != confirm)
        return tr("New passwords do not match");
    return std::nullopt;
}

void ChangePasswordDialog::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void ChangePasswordDialog::refresh() {
    m_error->setText(_error.value_or(QString()));
    m_error->setVisible(_error.has_value());
    m_change->setBusy(_isLoading);
    m_change->setEnabled(!_isLoading);
}

QCoro::Task<> ChangePasswordDialog::_changePassword() {
    // Enter in the last field while a change runs starts no second one: once the first has gone
    // through, the hub would refuse the old password and the member would see a false failure.
    if (_isLoading || isFinished())
        co_return;
    const QPointer<ChangePasswordDialog> self(this);
    const QString current = _currentController->text();
    const QString next = _newController->text();
    const QString confirm = _confirmController->text();
    if (const std::optional<QString> complaint = check(current, next, confirm)) {
        setState([&] { _error = complaint; });
        co_return;
    }
    setState([&] {
        _isLoading = true;
        _error.reset();
    });

    QJsonObject body;
    body.insert(QStringLiteral("currentPassword"), current);
    body.insert(QStringLiteral("newPassword"), next);
    const HubOutcome outcome =
        co_await outcomeOf(m_api.post(QStringLiteral("/api/auth/change-password"), body));
    if (!self || isFinished())
        co_return;
    if (outcome.answer) {
        done(true);
        co_return;
    }
    setState([&] {
        _error = outcome.error;
        _isLoading = false;
    });
}
