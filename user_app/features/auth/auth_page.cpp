#include "features/auth/auth_page.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/scroll_column.h"
#include "core/ui/status_badge.h"
#include "core/ui/text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kSectionSpacing = 24;
constexpr int kHeaderSpacing = 12;
constexpr int kFieldSpacing = 16;
constexpr int kTitlePixelSize = 24;
constexpr int kErrorPixelSize = 14;
// The bullet that hides each character of a password.
constexpr int kPasswordBullet = 0x2022;

QLabel* textLabel(const QString& text, const QColor& color, int pixelSize, QWidget* parent,
                  bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // names and codes come from the hub
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

AuthPage::AuthPage(const QString& badgeIcon, const QColor& badgeColor, const QString& title,
                   const QString& subtitle, int subtitlePixelSize, const QString& buttonText,
                   QWidget* parent)
    : QWidget(parent)
    , m_fields(new QVBoxLayout) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollColumn(kMaxWidth, this);
    outer->addWidget(scroll);
    QWidget* column = scroll->column();
    QVBoxLayout* layout = scroll->columnLayout();
    layout->setSpacing(kSectionSpacing);

    auto* header = new QVBoxLayout;
    header->setSpacing(kHeaderSpacing);
    auto* badge = new StatusBadge(column);
    badge->showIcon(badgeIcon, badgeColor);
    header->addWidget(badge, 0, Qt::AlignHCenter);
    auto* titleLabel = textLabel(title, Palette::white, kTitlePixelSize, column, true);
    titleLabel->setObjectName(QStringLiteral("title"));
    header->addWidget(titleLabel);
    auto* subtitleLabel = textLabel(subtitle, Palette::muted, subtitlePixelSize, column);
    subtitleLabel->setObjectName(QStringLiteral("subtitle"));
    header->addWidget(subtitleLabel);
    layout->addLayout(header);

    m_fields->setSpacing(kFieldSpacing);
    layout->addLayout(m_fields);

    m_error = textLabel(QString(), Palette::danger, kErrorPixelSize, column);
    m_error->setObjectName(QStringLiteral("errorLine"));
    m_error->hide();
    layout->addWidget(m_error);

    m_button = new Button(buttonText, Button::Style::Primary, column);
    m_button->setObjectName(QStringLiteral("submitButton"));
    layout->addWidget(m_button);
}

TextField* AuthPage::addPasswordField(const QString& label, const QString& objectName) {
    auto* field = new TextField(label, m_button->parentWidget());
    field->setObjectName(objectName);
    field->setPrefixIcon(QStringLiteral("lock_outline"));
    field->setPasswordMode(true);
    // The field paints its own container; the line edit stays see-through.
    field->lineEdit()->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: %1; background: transparent; "
                       "border: none; }")
            .arg(kPasswordBullet));
    m_fields->addWidget(field);
    return field;
}

void AuthPage::showError(const QString& error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}
