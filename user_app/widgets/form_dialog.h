#pragma once

#include "core/ui/dialog.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Button;
class QBoxLayout;
class QLabel;
class TextField;

// A dialog whose form sends one hub request: its entries are checked, sent while the primary
// button shows that it is busy, and a refusal shows in the error line under the fields and leaves
// the entries as typed. Enter or a click while a request runs starts no second one.
class FormDialog : public Dialog {
    Q_OBJECT

public:
    explicit FormDialog(QWidget* anyWidgetInWindow);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] std::optional<QString> error() const { return _error; }

protected:
    // Adds the error line to `layout`, with `gapAbove` that goes with it while there is no error.
    QLabel* addErrorLine(QBoxLayout& layout, int gapAbove = 0);
    // The primary action, which sends the form.
    Button* addSubmitButton(const QString& text);
    [[nodiscard]] Button* submitButton() const { return m_submit; }
    // Enter in `field` sends the form.
    void submitOnEnter(TextField& field);

    void setState(const std::function<void()>& change);
    void refresh();
    // Shows the subclass's own state, after the error and before the primary button's state.
    virtual void refreshOwnState() {}

    // What is wrong with the entries, as typed, before anything is sent; nothing when all is well.
    [[nodiscard]] virtual std::optional<QString> check() const { return std::nullopt; }
    // The hub request for the entries as typed.
    [[nodiscard]] virtual QCoro::Task<QJsonObject> request() = 0;
    // Inside the state change that starts a request, for the subclass's own state.
    virtual void starting() {}
    // The hub accepted the request while the dialog was open. Closes it with true unless
    // overridden; the primary button stays busy while it goes.
    virtual void accepted(const QJsonObject& answer);

    bool _isLoading = false;
    std::optional<QString> _error;

private:
    QCoro::Task<> submit();

    QLabel* m_error;
    Button* m_submit = nullptr;
};
