#pragma once

#include <QMargins>
#include <QRectF>
#include <QVBoxLayout>
#include <QWidget>

class QPainter;

// A raised surface that groups related content. The widget holds its content in contentLayout();
// list delegates paint the same card with Card::paint and no widget per row. A clickable card
// acts as one button: give it an accessible name that says what it opens.
class Card : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 16;

    explicit Card(QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* contentLayout() const { return m_layout; }

    void setClickable(bool clickable);
    [[nodiscard]] bool isClickable() const { return m_clickable; }

    // Paints the card's shadow and surface at `cardRect`; the shadow reaches shadowMargins()
    // outside it. `stateLayer` is the opacity of a hover or press layer, 0 for none.
    static void paint(QPainter& painter, const QRectF& cardRect, qreal stateLayer = 0);
    // The room the widget leaves around its surface for the shadow.
    [[nodiscard]] static QMargins shadowMargins();
    // The surface of the widget inside its shadow margins.
    [[nodiscard]] QRect cardRect() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    bool m_clickable = false;
    bool m_pressed = false;
};
