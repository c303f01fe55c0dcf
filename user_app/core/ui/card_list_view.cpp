#include "core/ui/card_list_view.h"

#include "core/theme.h"
#include "core/ui/scroll_bar.h"

#include <QKeyEvent>
#include <QScrollBar>

CardListView::CardListView(int halfGap, int scrollStep, QWidget* parent)
    : QListView(parent) {
    setViewportMargins(0, halfGap, 0, halfGap);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ScrollBar(Qt::Vertical));
    // The step belongs to the bar, so this follows setVerticalScrollBar(). With per-pixel
    // scrolling it counts pixels.
    verticalScrollBar()->setSingleStep(scrollStep);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The cards lie on the screen's background, not on a field's fill.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Role::background);
    setPalette(colours);
    connect(this, &QListView::clicked, this, &CardListView::chosen);
}

void CardListView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        currentIndex().isValid()) {
        event->accept();
        emit chosen(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}
