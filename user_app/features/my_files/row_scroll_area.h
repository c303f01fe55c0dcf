#pragma once

#include <QScrollArea>

// A single row that scrolls sideways when it is wider than the window. The mouse wheel scrolls it
// too, and the scroll bar shows only while the row overflows.
class RowScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit RowScrollArea(QWidget* parent = nullptr);

    // Holds `row`, which it takes ownership of; the area is as tall as the row.
    void setRow(QWidget* row);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
