#pragma once

#include "core/ui/text_style.h"

#include <QColor>
#include <QString>
#include <QWidget>

class Button;
class QCheckBox;
class QLabel;
class QVBoxLayout;
class StatusBadge;
class TextField;

// The page that the sign-in screens share: a badge, a greeting and a line under it, the password
// fields, the "Keep me signed in" box, the error line and one full-width button, in a centred
// column.
class AuthPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 400;

    AuthPage(const QString& badgeIcon, const QColor& badgeColor, const QString& title,
             const QString& subtitle, TextStyle subtitleStyle, const QString& buttonText,
             QWidget* parent = nullptr);

    // A hidden-input field with a lock icon, added under the ones before it.
    [[nodiscard]] TextField* addPasswordField(const QString& label, const QString& objectName);

    // The box starts off, and ticked only when `checked`; without a credential store it is off,
    // disabled, and a line under it says why.
    void offerToKeep(bool storeAvailable, bool checked);
    // Whether the member asked to stay signed in.
    [[nodiscard]] bool keepSignedIn() const;

    // Plain text in the danger colour; hidden while `error` is empty.
    void showError(const QString& error);
    [[nodiscard]] Button* button() const { return m_button; }

private:
    QVBoxLayout* m_fields;
    QCheckBox* m_keep;
    QLabel* m_noStore;
    QLabel* m_error;
    Button* m_button;
};
