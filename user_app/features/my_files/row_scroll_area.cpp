/*
 * Makes a scroll area that is exactly as tall as its row, plus the scroll bar while the row
 * overflows. The height comes from sizeHint, so whatever can change it (a new row, a new layout
 * inside it, a new scroll range) calls updateGeometry to make the parent layout ask again.
 */
#include "features/my_files/row_scroll_area.h"

#include "core/ui/scroll_bar.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

RowScrollArea::RowScrollArea(QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBar(new ScrollBar(Qt::Horizontal));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Fixed means that the parent layout takes the height from sizeHint and never stretches it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    // The bar takes room only while the row overflows.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
}

void RowScrollArea::setRow(QWidget* row) {
    row->setAutoFillBackground(false);
    setWidget(row);
    updateGeometry();
}

QSize RowScrollArea::sizeHint() const {
    const QWidget* row = widget();
    const int rowHeight = row ? row->sizeHint().height() : 0;
    const QScrollBar* bar = horizontalScrollBar();
    const bool overflows = bar && bar->maximum() > 0;
    return {rowHeight, rowHeight + (overflows ? bar->sizeHint().height() : 0)};
}

QSize RowScrollArea::minimumSizeHint() const {
    // A minimum width of 0 lets the window become narrower than the row, which then scrolls.
    return {0, sizeHint().height()};
}

bool RowScrollArea::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::event(event);
}

void RowScrollArea::wheelEvent(QWheelEvent* event) {
    // An upright wheel scrolls the row sideways; an upright page scroll would have nowhere to go.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    // The stronger axis wins, and a tie goes to the upright one.
    const int along = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    // With nothing to scroll, the event is left to the parent, so a page around the row can still
    // use it.
    if (bar->maximum() <= 0) {
        event->ignore();
        return;
    }
    // Pixel deltas apply as they are; wheel angles are scaled by the bar's step. A notch of 120
    // with a single step of 20 moves 120 * 20 / 40 = 60 pixels. Multiplying first keeps small
    // angles from being cut to 0 too early.
    const int step = event->pixelDelta().isNull() ? along * bar->singleStep() / 40 : along;
    bar->setValue(bar->value() - step);
    event->accept();
}
