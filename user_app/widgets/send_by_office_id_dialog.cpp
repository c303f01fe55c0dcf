#include "widgets/send_by_office_id_dialog.h"

#include "core/theme.h"
#include "core/ui/icon_view.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"
#include "services/hub_json.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

SendByOfficeIdDialog::SendByOfficeIdDialog(QWidget* anyWidgetInWindow, ApiService& api,
                                           qint64 fileId, QString filename)
    : FormDialog(anyWidgetInWindow)
    , m_api(api)
    , m_fileId(fileId)
    , _recipientController(new TextField(tr("Recipient Office ID")))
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
    idFont.setCapitalization(QFont::AllUppercase);
    idFont.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacing);
    _recipientController->lineEdit()->setFont(idFont);
    layout->addWidget(_recipientController);
    submitOnEnter(*_recipientController);

    addErrorLine(*layout)->setObjectName(QStringLiteral("error"));
    auto* successLayout = new QHBoxLayout(m_successRow);
    successLayout->setContentsMargins(0, 0, 0, 0);
    successLayout->setSpacing(kIconGap / 2);
    successLayout->addWidget(
        new IconView(QStringLiteral("check_circle"), Role::success, kIconSize));
    m_success->setObjectName(QStringLiteral("success"));
    successLayout->addWidget(m_success, 1);
    layout->addWidget(m_successRow);
    setContent(content);

    m_cancel = addAction(tr("Cancel"), false);
    addSubmitButton(tr("Send"));
    m_done = addAction(tr("Done"), true, Button::Style::Primary);
    refresh();
}

void SendByOfficeIdDialog::refreshOwnState() {
    m_success->setText(_success.value_or(QString()));
    m_successRow->setVisible(_success.has_value());
    m_cancel->setVisible(!_success);
    submitButton()->setVisible(!_success);
    m_done->setVisible(_success.has_value());
}

QString SendByOfficeIdDialog::officeId() const {
    return _recipientController->text().trimmed().toUpper();
}

std::optional<QString> SendByOfficeIdDialog::check() const {
    if (officeId().isEmpty())
        return tr("Enter the recipient's Office ID");
    return std::nullopt;
}

void SendByOfficeIdDialog::starting() {
    _success.reset();
}

QCoro::Task<QJsonObject> SendByOfficeIdDialog::request() {
    m_sentTo = officeId();
    const QJsonObject body{{QStringLiteral("fileId"), m_fileId},
                           {QStringLiteral("targetOfficeId"), m_sentTo}};
    return m_api.post(QStringLiteral("/api/files/send-by-office-id"), body);
}

void SendByOfficeIdDialog::accepted(const QJsonObject& answer) {
    setState([&] {
        _isLoading = false;
        const QJsonObject target =
            HubJson::object(answer.value(QStringLiteral("targetUser"))).value_or(QJsonObject());
        const QString recipient = HubJson::text(target.value(QStringLiteral("displayName")));
        // An answer that does not name the recipient is still a sent file.
        _success = tr("File sent to %1").arg(recipient.isEmpty() ? m_sentTo : recipient);
    });
    // "Send" went away with the success; the focus goes to what replaced it.
    if (!_recipientController->lineEdit()->hasFocus())
        m_done->setFocus(Qt::OtherFocusReason);
}
