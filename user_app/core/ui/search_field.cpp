/*
 * Adds a clear button to a text field, shown while there is text and placed by hand over the right
 * edge.
 */
#include "core/ui/search_field.h"

#include "core/theme.h"
#include "core/ui/icon_button.h"

#include <QLineEdit>

SearchField::SearchField(QWidget* parent)
    : TextField(QString(), parent)
    , m_clear(new IconButton(QStringLiteral("close"), tr("Clear search"), this)) {
    setHint(tr("Search files..."));
    setPrefixIcon(QStringLiteral("search"));
    m_clear->setIconColor(Role::muted);
    m_clear->hide();
    // The text stops short of the button.
    lineEdit()->setTextMargins(0, 0, IconButton::kSize - (kPadding - kIconPadding), 0);
    connect(this, &TextField::textChanged, this,
            [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    // Focus goes back to the text so that the user can type a new search right away.
    connect(m_clear, &IconButton::clicked, this, [this] {
        lineEdit()->clear();
        lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

void SearchField::resizeEvent(QResizeEvent* event) {
    TextField::resizeEvent(event);
    // The button is in no layout, so each resize must place it again.
    placeClearButton();
}

void SearchField::placeClearButton() {
    // The icon, not the button, keeps the padding from the edge.
    const int inset = kIconPadding - (IconButton::kSize - IconButton::kIconSize) / 2;
    // The inset allows for the empty border between the button's edge and its icon.
    m_clear->move(width() - inset - IconButton::kSize, (height() - IconButton::kSize) / 2);
    m_clear->raise();
}
