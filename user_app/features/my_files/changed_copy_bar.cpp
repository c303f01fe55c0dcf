#include "features/my_files/changed_copy_bar.h"

#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/text_style.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

ChangedCopyBar::ChangedCopyBar(QWidget* parent)
    : QWidget(parent)
    , m_message(new QLabel)
    , m_upload(new Button(tr("Upload as new file"), Button::Style::Text))
    , m_dismiss(new Button(tr("Dismiss"), Button::Style::Text)) {
    setObjectName(QStringLiteral("changedCopyBar"));
    Palette::fill(*this, Role::surface);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(textFont(TextStyle::Body, m_message->font()));
    m_message->setFocusPolicy(Qt::TabFocus);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, Role::primaryText);
    m_message->setPalette(palette);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding / 2, kPadding / 2, kPadding / 2);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_upload);
    layout->addWidget(m_dismiss);
    connect(m_upload, &Button::clicked, this, [this] { emit uploadRequested(m_path); });
    connect(m_dismiss, &Button::clicked, this, &QWidget::hide);
    hide();
}

void ChangedCopyBar::showFor(const QString& path, const QString& name) {
    m_path = path;
    const QString text = tr("%1 was changed on this computer").arg(name);
    m_message->setText(text);
    m_message->setAccessibleName(text);
    setAccessibleName(text);
    const bool wasShown = isVisible();
    show();
    if (!wasShown) {
        QAccessibleEvent announcement(m_message, QAccessible::Alert);
        QAccessible::updateAccessibility(&announcement);
    }
}

QString ChangedCopyBar::text() const {
    return m_message->text();
}

void ChangedCopyBar::setUploading(bool uploading) {
    m_upload->setBusy(uploading);
    m_dismiss->setEnabled(!uploading);
}
