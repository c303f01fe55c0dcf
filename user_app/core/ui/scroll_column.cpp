/*
 * Nests a width-limited column in stretches inside a resizable scroll area, so that spare room
 * goes around the column. Callers add their sections to columnLayout().
 */
#include "core/ui/scroll_column.h"

#include "core/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Weights that let the column take the width first and share the rest out evenly around it.
constexpr int kSideStretch = 1;
// With 1000 pixels inside the padding and a limit of 600, each side gets 200. With 500, the sides
// get about half a pixel each.
constexpr int kColumnStretch = 1000;
} // namespace

ScrollColumn::ScrollColumn(int maxWidth, QWidget* parent)
    : QScrollArea(parent)
    , m_column(new QWidget)
    , m_layout(new QVBoxLayout(m_column)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette page = palette();
    page.setColor(QPalette::Window, AppTheme::current().scaffoldBackground);
    setPalette(page);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    // This stretch and its twin below share the spare height; once the column is taller than the
    // page they shrink to nothing.
    rows->addStretch(kSideStretch);
    auto* centre = new QHBoxLayout;
    centre->addStretch(kSideStretch);
    m_column->setMaximumWidth(maxWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(m_column, kColumnStretch);
    centre->addStretch(kSideStretch);
    rows->addLayout(centre);
    rows->addStretch(kSideStretch);
    // QScrollArea needs the content's layout in place before this call.
    setWidget(content);
}

ScrollColumn* ScrollColumn::fill(QWidget& page, int maxWidth, int spacing) {
    // The page must not have a layout yet, as Qt does not replace an existing one.
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollColumn(maxWidth, &page);
    outer->addWidget(scroll);
    scroll->columnLayout()->setSpacing(spacing);
    return scroll;
}
