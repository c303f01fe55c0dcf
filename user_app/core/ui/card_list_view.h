#pragma once

#include <QListView>

// A list of cards that a delegate paints, with no widget per row: per-pixel scrolling, no
// selection or editing, no frame, the kit's scroll bar, hover tracking, the screen's background
// under the cards, and `halfGap` of room above the first card and below the last.
class CardListView : public QListView {
    Q_OBJECT

public:
    CardListView(int halfGap, int scrollStep, QWidget* parent = nullptr);

signals:
    // A card was clicked, or Enter or Space was pressed on the current one.
    void chosen(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
