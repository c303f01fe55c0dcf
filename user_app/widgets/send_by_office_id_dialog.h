#pragma once

#include "services/api_service.h"
#include "widgets/form_dialog.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class Button;
class QLabel;
class TextField;

// The dialog that sends one file to a colleague by their Office ID. It closes with false by
// "Cancel" before a send succeeded, with true by "Done" after it, and with no result by Escape or
// a click beside it.
class SendByOfficeIdDialog : public FormDialog {
    Q_OBJECT

public:
    static constexpr int kIconSize = 24;
    static constexpr int kIconGap = 12;
    static constexpr int kSpacing = 16;
    static constexpr qreal kLetterSpacing = 2;

    SendByOfficeIdDialog(QWidget* anyWidgetInWindow, ApiService& api, qint64 fileId,
                         QString filename);

    // The dialog's request is a send.
    [[nodiscard]] bool isSending() const { return isLoading(); }
    [[nodiscard]] std::optional<QString> success() const { return _success; }
    [[nodiscard]] TextField* recipientField() const { return _recipientController; }

private:
    void refreshOwnState() override;
    [[nodiscard]] std::optional<QString> check() const override;
    [[nodiscard]] QCoro::Task<QJsonObject> request() override;
    void starting() override;
    void accepted(const QJsonObject& answer) override;
    // As typed, trimmed and in capitals.
    [[nodiscard]] QString officeId() const;

    ApiService& m_api;
    qint64 m_fileId;

    TextField* _recipientController;
    std::optional<QString> _success;
    // The Office ID of the send that runs or ran last, as sent: the field may change meanwhile.
    QString m_sentTo;

    QWidget* m_successRow;
    QLabel* m_success;
    Button* m_cancel;
    Button* m_done;
};
