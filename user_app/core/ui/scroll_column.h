#pragma once

#include <QScrollArea>

class QVBoxLayout;

// A screen's content as one column, centred in the page and at most `maxWidth` wide, scrolling
// when the window is too short for it. The column stays centred vertically while it fits.
class ScrollColumn : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kPadding = 24;

    explicit ScrollColumn(int maxWidth, QWidget* parent = nullptr);
    // Fills `page` with a scroll column, edge to edge, whose sections are `spacing` apart.
    static ScrollColumn* fill(QWidget& page, int maxWidth, int spacing);

    [[nodiscard]] QWidget* column() const { return m_column; }
    [[nodiscard]] QVBoxLayout* columnLayout() const { return m_layout; }

private:
    QWidget* m_column;
    QVBoxLayout* m_layout;
};
