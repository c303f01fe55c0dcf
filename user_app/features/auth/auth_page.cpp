/*
 * Lays out a sign-in page down one column: a header of badge, title and subtitle, a slot for
 * password fields, then the error line and the button. The slot starts empty, and the screen that
 * owns the page fills it through addPasswordField after construction. From then on the owner
 * drives the page through showError and button().
 */
#include "features/auth/auth_page.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/scroll_column.h"
#include "core/ui/status_badge.h"
#include "core/ui/text_field.h"
#include "core/ui/text_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kSectionSpacing = 24;
constexpr int kHeaderSpacing = 12;
constexpr int kFieldSpacing = 16;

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

    // The empty layout takes its place now, so fields added later land between the header and the
    // error line without any index.
    m_fields->setSpacing(kFieldSpacing);
    layout->addLayout(m_fields);

    m_error = centredLabel(QString(), TextStyle::Body, Role::danger, column);
    m_error->setObjectName(QStringLiteral("errorLine"));
    // A hidden widget takes no room in a layout, so there is no gap above the button until an
    // error shows.
    m_error->hide();
    layout->addWidget(m_error);

    m_button = new Button(buttonText, Button::Style::Primary, column);
    m_button->setObjectName(QStringLiteral("submitButton"));
    layout->addWidget(m_button);
}

TextField* AuthPage::addPasswordField(const QString& label, const QString& objectName) {
    // The button's parent is the scrolled column, so the field joins the same parent as the other
    // widgets. This needs m_button, which the constructor has already made.
    auto* field = new TextField(label, m_button->parentWidget());
    field->setObjectName(objectName);
    field->setPrefixIcon(QStringLiteral("lock_outline"));
    field->setPasswordMode(true);
    m_fields->addWidget(field);
    return field;
}

void AuthPage::showError(const QString& error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}
