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

// Asks for a folder name and creates the folder at the top of the member's folders. Closes with
// true once the hub created it, false for "Cancel", and no result when dismissed.
class CreateFolderDialog : public Dialog {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 320;
    static constexpr int kTitleIconSize = 24;
    static constexpr int kTitleIconGap = 12;
    static constexpr int kErrorGap = 8;

    CreateFolderDialog(ApiService& api, QWidget* anyWidgetInWindow);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] std::optional<QString> error() const { return _error; }
    [[nodiscard]] TextField* nameField() const { return _nameController; }
    [[nodiscard]] Button* cancelButton() const { return m_cancel; }
    [[nodiscard]] Button* createButton() const { return m_create; }

private:
    void setState(const std::function<void()>& change);
    void refresh();
    QCoro::Task<> _create();

    ApiService& m_api;
    TextField* _nameController;
    bool _isLoading = false;
    std::optional<QString> _error;

    QLabel* m_error;
    Button* m_cancel;
    Button* m_create;
};
