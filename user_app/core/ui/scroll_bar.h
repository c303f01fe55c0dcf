#pragma once

#include <QScrollBar>

// A quiet scroll bar for long lists: a rounded handle in the field colour on no groove, lighter
// while hovered or dragged. It behaves as any scroll bar; it only paints less, which matters in a
// list that repaints it on every frame of a scroll.
class ScrollBar : public QScrollBar {
    Q_OBJECT

public:
    static constexpr int kInset = 3;

    explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
