#include "features/auth/auth_page.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/scroll_column.h"
#include "core/ui/status_badge.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kSectionSpacing = 24;
constexpr int kHeaderSpacing = 12;
constexpr int kFieldSpacing = 16;
constexpr int kKeepSpacing = 4;

const QString kNoStore =
    QStringLiteral("This computer has no password store; you will be asked to sign in next time");

// A centred line of plain text: names and codes come from the hub.
QLabel* centredLabel(const QString& text, TextStyle style, const QColor& color, QWidget* parent) {
    QLabel* label = textLabel(text, style, color, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AuthPage::AuthPage(const QString& badgeIcon, const QColor& badgeColor, const QString& title,
                   const QString& subtitle, TextStyle subtitleStyle, const QString& buttonText,
                   QWidget* parent)
    : QWidget(parent)
    , m_fields(new QVBoxLayout) {
    const ScrollColumn* scroll = ScrollColumn::fill(*this, kMaxWidth, kSectionSpacing);
    QWidget* column = scroll->column();
    QVBoxLayout* layout = scroll->columnLayout();

    auto* header = new QVBoxLayout;
    header->setSpacing(kHeaderSpacing);
    auto* badge = new StatusBadge(column);
    badge->showIcon(badgeIcon, badgeColor);
    header->addWidget(badge, 0, Qt::AlignHCenter);
    auto* titleLabel = centredLabel(title, TextStyle::Heading, Role::primaryText, column);
    titleLabel->setObjectName(QStringLiteral("title"));
    header->addWidget(titleLabel);
    auto* subtitleLabel = centredLabel(subtitle, subtitleStyle, Role::muted, column);
    subtitleLabel->setObjectName(QStringLiteral("subtitle"));
    header->addWidget(subtitleLabel);
    layout->addLayout(header);

    m_fields->setSpacing(kFieldSpacing);
    layout->addLayout(m_fields);

    auto* keep = new QVBoxLayout;
    keep->setSpacing(kKeepSpacing);
    m_keep = new QCheckBox(QStringLiteral("Keep me signed in"), column);
    m_keep->setObjectName(QStringLiteral("keepSignedIn"));
    m_keep->setFont(textFont(TextStyle::Body, m_keep->font()));
    keep->addWidget(m_keep, 0, Qt::AlignLeft); // as wide as it reads: a click beside it misses
    m_noStore = textLabel(kNoStore, TextStyle::Caption, Role::muted, column);
    m_noStore->setObjectName(QStringLiteral("noStoreLine"));
    m_noStore->hide();
    keep->addWidget(m_noStore);
    layout->addLayout(keep);

    m_error = centredLabel(QString(), TextStyle::Body, Role::danger, column);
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
    m_fields->addWidget(field);
    // Tab goes from the last field to the box, and on to the button.
    QWidget::setTabOrder(field->lineEdit(), m_keep);
    QWidget::setTabOrder(m_keep, m_button);
    return field;
}

void AuthPage::offerToKeep(bool storeAvailable, bool checked) {
    m_keep->setEnabled(storeAvailable);
    m_keep->setChecked(storeAvailable && checked);
    m_keep->setAccessibleDescription(storeAvailable ? QString() : kNoStore);
    m_noStore->setVisible(!storeAvailable);
}

bool AuthPage::keepSignedIn() const {
    return m_keep->isEnabled() && m_keep->isChecked();
}

void AuthPage::showError(const QString& error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}
