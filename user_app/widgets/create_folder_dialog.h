#pragma once

#include "services/api_service.h"
#include "widgets/form_dialog.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class Button;
class TextField;

// Asks for a folder name and creates the folder at the top of the member's folders. Closes with
// true once the hub created it, false for "Cancel", and no result when dismissed.
class CreateFolderDialog : public FormDialog {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 320;
    static constexpr int kTitleIconSize = 24;
    static constexpr int kTitleIconGap = 12;
    static constexpr int kErrorGap = 8;

    CreateFolderDialog(ApiService& api, QWidget* anyWidgetInWindow);

    [[nodiscard]] TextField* nameField() const { return _nameController; }
    [[nodiscard]] Button* cancelButton() const { return m_cancel; }
    [[nodiscard]] Button* createButton() const { return submitButton(); }

private:
    [[nodiscard]] std::optional<QString> check() const override;
    [[nodiscard]] QCoro::Task<QJsonObject> request() override;
    [[nodiscard]] QString folderName() const;

    ApiService& m_api;
    TextField* _nameController;

    Button* m_cancel;
};
