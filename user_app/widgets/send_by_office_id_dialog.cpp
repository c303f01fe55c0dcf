/*
 * Builds a small form around one recipient field and posts the file's id with the typed Office ID
 * to the hub. Changes of state run through setState(), which applies them and then lets refresh()
 * copy flags and messages into the widgets. Both the send button and the field's submit lead to
 * _send(), a coroutine that checks the input, waits for the answer and ends in an error or a
 * success. The widgets are made in the constructor; afterwards they are only shown, hidden or
 * filled.
 */
#include "widgets/send_by_office_id_dialog.h"

#include "core/theme.h"
#include "core/ui/icon_view.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"
#include "services/hub_json.h"
#include "services/hub_outcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

SendByOfficeIdDialog::SendByOfficeIdDialog(QWidget* anyWidgetInWindow, ApiService& api,
                                           qint64 fileId, QString filename)
    : Dialog(anyWidgetInWindow)
    , m_api(api)
    , m_fileId(fileId)
    , _recipientController(new TextField(tr("Recipient Office ID")))
    , m_error(textLabel(QString(), TextStyle::Body, Role::danger))
    , m_successRow(new QWidget)
    , m_success(textLabel(QString(), TextStyle::Body, Role::success)) {
    panel()->setAccessibleName(tr("Send File"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(kIconGap);
    header->addWidget(new IconView(QStringLiteral("send"), Role::accent, kIconSize));
    header->addWidget(textLabel(tr("Send File"), TextStyle::Title, Role::primaryText), 1);
    layout->addLayout(header);
    QLabel* name = textLabel(filename, TextStyle::Body, Role::muted);
    name->setObjectName(QStringLiteral("filename"));
    layout->addWidget(name);

    _recipientController->setHint(tr("OFC-XXXXXX"));
    _recipientController->setPrefixIcon(QStringLiteral("badge"));
    // Office IDs read as capitals with room between them; what is sent is upper-cased anyway.
    QFont idFont = _recipientController->lineEdit()->font();
    // Capitalization belongs to the font: text() still returns the letters as typed, so _send()
    // has to upper-case them itself.
    idFont.setCapitalization(QFont::AllUppercase);
    idFont.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacing);
    _recipientController->lineEdit()->setFont(idFont);
    layout->addWidget(_recipientController);
    connect(_recipientController, &TextField::submitted, this, [this] {
        // A second request would send the file twice.
        if (!_isSending)
            _send();
    });

    m_error->setObjectName(QStringLiteral("error"));
    layout->addWidget(m_error);
    auto* successLayout = new QHBoxLayout(m_successRow);
    successLayout->setContentsMargins(0, 0, 0, 0);
    successLayout->setSpacing(kIconGap / 2);
    successLayout->addWidget(
        new IconView(QStringLiteral("check_circle"), Role::success, kIconSize));
    m_success->setObjectName(QStringLiteral("success"));
    successLayout->addWidget(m_success, 1);
    layout->addWidget(m_successRow);
    setContent(content);

    // All three buttons exist from the start. refresh() shows Cancel with Send until a send
    // succeeds, then Done alone.
    m_cancel = addAction(tr("Cancel"), false);
    m_sendButton = addButton(tr("Send"), Button::Style::Primary);
    // No test of _isSending here: _send() runs up to its co_await within the click, and by then
    // refresh() has disabled this button.
    connect(m_sendButton, &Button::clicked, this, [this] { _send(); });
    m_done = addAction(tr("Done"), true, Button::Style::Primary);
    // Has to come last, since refresh() dereferences the three button pointers, which have no
    // value before the lines above.
    refresh();
}

// The change runs before setState() returns, so the lambdas may capture locals by reference.
void SendByOfficeIdDialog::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void SendByOfficeIdDialog::refresh() {
    m_error->setText(_error.value_or(QString()));
    m_error->setVisible(_error.has_value());
    m_success->setText(_success.value_or(QString()));
    m_successRow->setVisible(_success.has_value());
    m_cancel->setVisible(!_success);
    m_sendButton->setVisible(!_success);
    m_sendButton->setEnabled(!_isSending);
    m_sendButton->setBusy(_isSending);
    m_done->setVisible(_success.has_value());
}

QCoro::Task<> SendByOfficeIdDialog::_send() {
    try {
        const QPointer<SendByOfficeIdDialog> self(this);
        // Example: " ofc-ab12cd " becomes "OFC-AB12CD"; input of blanks alone becomes empty and is
        // refused below without a request.
        const QString officeId = _recipientController->text().trimmed().toUpper();
        if (officeId.isEmpty()) {
            setState([&] { _error = tr("Enter the recipient's Office ID"); });
            co_return;
        }
        setState([&] {
            _isSending = true;
            _error.reset();
            _success.reset();
        });
        const QJsonObject body{{QStringLiteral("fileId"), m_fileId},
                               {QStringLiteral("targetOfficeId"), officeId}};
        const HubOutcome outcome =
            co_await outcomeOf(m_api.post(QStringLiteral("/api/files/send-by-office-id"), body));
        // The dialog may have been deleted or closed during the wait. In the first case self is
        // null and no member may be read, so it is tested before isFinished().
        if (!self || isFinished())
            co_return;
        setState([&] {
            _isSending = false;
            // The return in this branch leaves the lambda only; refresh() still runs, shows the
            // error and enables Send for another try.
            if (!outcome.answer) {
                _error = outcome.error;
                return;
            }
            const QJsonObject target =
                HubJson::object(outcome.answer->value(QStringLiteral("targetUser")))
                    .value_or(QJsonObject());
            const QString recipient = HubJson::text(target.value(QStringLiteral("displayName")));
            // An answer that does not name the recipient is still a sent file.
            _success = tr("File sent to %1").arg(recipient.isEmpty() ? officeId : recipient);
        });
        // "Send" went away with the success; the focus goes to what replaced it.
        if (_success && !_recipientController->lineEdit()->hasFocus())
            m_done->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        // A task that nobody awaits lets nothing escape.
    }
}
