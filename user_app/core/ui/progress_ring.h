#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QVariantAnimation;

// A circular progress indicator: a turning arc while the progress is unknown, else an arc that
// fills clockwise from the top.
class ProgressRing : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultDiameter = 48;
    static constexpr qreal kDefaultStrokeWidth = 4;
    static constexpr int kCycleMs = 1333;

    explicit ProgressRing(QWidget* parent = nullptr);

    // No value means indeterminate. A value is clamped to 0..1.
    void setValue(std::optional<qreal> value);
    [[nodiscard]] std::optional<qreal> value() const { return m_value; }

    // The accent unless set.
    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const { return m_color; }
    // Under the arc; none unless set.
    void setTrackColor(const QColor& color);
    void setStrokeWidth(qreal width);
    [[nodiscard]] qreal strokeWidth() const { return m_strokeWidth; }
    void setDiameter(int diameter);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinning();

    std::optional<qreal> m_value;
    QColor m_color;
    QColor m_trackColor;
    qreal m_strokeWidth = kDefaultStrokeWidth;
    int m_diameter = kDefaultDiameter;
    QVariantAnimation* m_spin = nullptr;
    int m_cycle = 0;
};
