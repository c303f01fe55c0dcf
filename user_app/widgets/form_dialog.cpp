#include "widgets/form_dialog.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"
#include "services/hub_outcome.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

FormDialog::FormDialog(QWidget* anyWidgetInWindow)
    : Dialog(anyWidgetInWindow)
    , m_error(textLabel(QString(), TextStyle::Body, Role::danger)) {
    m_error->setObjectName(QStringLiteral("errorText"));
}

QLabel* FormDialog::addErrorLine(QBoxLayout& layout, int gapAbove) {
    m_error->setContentsMargins(0, gapAbove, 0, 0);
    layout.addWidget(m_error);
    return m_error;
}

Button* FormDialog::addSubmitButton(const QString& text) {
    m_submit = addButton(text, Button::Style::Primary);
    connect(m_submit, &Button::clicked, this, [this] { submit(); });
    return m_submit;
}

void FormDialog::submitOnEnter(TextField& field) {
    connect(&field, &TextField::submitted, this, [this] { submit(); });
}

void FormDialog::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void FormDialog::refresh() {
    m_error->setText(_error.value_or(QString()));
    m_error->setVisible(_error.has_value());
    refreshOwnState();
    if (m_submit) {
        m_submit->setBusy(_isLoading);
        m_submit->setEnabled(!_isLoading);
    }
}

void FormDialog::accepted(const QJsonObject&) {
    done(true);
}

QCoro::Task<> FormDialog::submit() {
    try {
        // A second request for the same entries would act twice (two folders, a file sent twice)
        // or fail falsely (a password changed already).
        if (_isLoading || isFinished())
            co_return;
        const QPointer<FormDialog> self(this);
        if (std::optional<QString> complaint = check()) {
            setState([&] { _error = std::move(complaint); });
            co_return;
        }
        setState([&] {
            _isLoading = true;
            _error.reset();
            starting();
        });
        const HubOutcome outcome = co_await outcomeOf(request());
        // A result that arrives after the dialog closed is dropped.
        if (!self || isFinished())
            co_return;
        if (outcome.answer) {
            accepted(*outcome.answer);
            co_return;
        }
        setState([&] {
            _error = outcome.error;
            _isLoading = false;
        });
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}
