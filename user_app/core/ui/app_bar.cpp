/*
 * Lays out a title bar as one row: back arrow, title, a stretch, then the actions, which the
 * stretch pushes to the right edge. Colours are copied from the current theme at construction.
 * Showing or hiding the arrow must go through setBackVisible(), which also recomputes the margins.
 */
#include "core/ui/app_bar.h"

#include "core/theme.h"
#include "core/ui/icon_button.h"
#include "core/ui/text_style.h"

#include <QHBoxLayout>
#include <QLabel>

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_back(new IconButton(QStringLiteral("arrow_back"), tr("Back"), this))
    , m_title(new QLabel(title, this)) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    const ThemeData::AppBarTheme& theme = AppTheme::current().appBar;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.background);
    colours.setColor(QPalette::WindowText, theme.foreground);
    setPalette(colours);

    m_row->setSpacing(0);
    m_back->setIconColor(theme.foreground);
    m_back->hide();
    connect(m_back, &IconButton::clicked, this, &AppBar::backRequested);
    m_row->addWidget(m_back);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::Title, m_title->font()));
    m_row->addWidget(m_title);
    m_row->addStretch();
    applyPadding();
}

QString AppBar::title() const {
    return m_title->text();
}

void AppBar::setBackVisible(bool visible) {
    m_back->setVisible(visible);
    applyPadding();
}

void AppBar::addAction(QWidget* action) {
    m_row->addWidget(action);
}

void AppBar::applyPadding() {
    // isHidden() gives the arrow's own state even before the bar is on screen, when isVisible()
    // would still be false. With the arrow the row starts at 8 and the title gets 16 before it;
    // without it the title starts at 16.
    const bool back = !m_back->isHidden();
    m_row->setContentsMargins(back ? kLeadingPadding : kPadding, 0, kPadding / 2, 0);
    m_title->setContentsMargins(back ? kPadding : 0, 0, 0, 0);
}
