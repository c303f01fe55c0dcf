#pragma once

#include <QColor>
#include <QWidget>

// A flat rounded box that groups part of a form: filled, optionally edged, without the card's
// shadow. Its content goes in a layout set on it.
class Surface : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kRadius = 12;

    // `edge` fully transparent draws no edge.
    explicit Surface(const QColor& fill, const QColor& edge = Qt::transparent,
                     QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_edge;
};
