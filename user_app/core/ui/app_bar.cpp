#include "core/ui/app_bar.h"

#include "core/theme.h"
#include "core/ui/text_style.h"

#include <QHBoxLayout>
#include <QLabel>

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_title(textLabel(title, TextStyle::Title, AppTheme::current().appBar.foreground)) {
    setObjectName(QStringLiteral("appBar"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, AppTheme::current().appBar.background);
    surface.setColor(QPalette::WindowText, AppTheme::current().appBar.foreground);
    setPalette(surface);

    m_row->setContentsMargins(kPadding, 0, kTrailingPadding, 0);
    m_row->setSpacing(0);
    m_title->setWordWrap(false);
    m_row->addWidget(m_title);
    m_row->addStretch();
}

void AppBar::addTrailing(QWidget* widget) {
    m_row->addWidget(widget);
}
