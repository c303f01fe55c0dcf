#pragma once

#include <QList>
#include <QWidget>
#include <utility>

// Hides `widgets`, deletes them from the event loop and empties the list. For the rows of a piece
// that rebuilds them: the click on one may be what rebuilds the row, inside its own signal.
template <class Widget> void discardLater(QList<Widget*>& widgets) {
    for (Widget* widget : std::as_const(widgets)) {
        widget->hide();
        widget->deleteLater();
    }
    widgets.clear();
}
