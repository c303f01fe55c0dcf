#pragma once

#include <QListView>

// A list of cards that a delegate paints, with no widget per row: per-pixel scrolling, no
// selection or editing, no frame, the kit's scroll bar, hover tracking, the screen's background
// under the cards, and `halfGap` of room above the first card and below the last.
class CardListView : public QListView {
    Q_OBJECT

public:
    CardListView(int halfGap, int scrollStep, QWidget* parent = nullptr);

    // The kit's list gestures watch presses on the rows: once one turns into a drag, this ends
    // the press on `viewport` away from every row, so that it is no click. `sending` is true while
    // the release is sent, so that the caller's own event filter lets it pass.
    static void cancelPress(QWidget* viewport, Qt::KeyboardModifiers modifiers, bool& sending);

signals:
    // A card was clicked, or Enter or Space was pressed on the current one.
    void chosen(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
