#pragma once

#include "core/ui/dialog.h"
#include "services/api_service.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class TextField;

// The dialog that sends one file to a colleague by their Office ID. It closes with false by
// "Cancel" before a send succeeded, with true by "Done" after it, and with no result by Escape or
// a click beside it.
class SendByOfficeIdDialog : public Dialog {
    Q_OBJECT

public:
    static constexpr int kIconSize = 24;
    static constexpr int kIconGap = 12;
    static constexpr int kSpacing = 16;
    static constexpr qreal kLetterSpacing = 2;

    SendByOfficeIdDialog(QWidget* anyWidgetInWindow, ApiService& api, qint64 fileId,
                         QString filename);

    [[nodiscard]] bool isSending() const { return _isSending; }
    [[nodiscard]] std::optional<QString> error() const { return _error; }
    [[nodiscard]] std::optional<QString> success() const { return _success; }
    [[nodiscard]] TextField* recipientField() const { return _recipientController; }

private:
    void setState(const std::function<void()>& change);
    void refresh();

    QCoro::Task<> _send();

    ApiService& m_api;
    qint64 m_fileId;

    TextField* _recipientController;
    bool _isSending = false;
    std::optional<QString> _error;
    std::optional<QString> _success;

    QLabel* m_error;
    QWidget* m_successRow;
    QLabel* m_success;
    Button* m_cancel;
    Button* m_sendButton;
    Button* m_done;
};
