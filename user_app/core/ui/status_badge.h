#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class ProgressRing;

// A rounded square tile that tells a screen's state at a glance: an icon, or a spinning ring while
// something runs, in one colour on a faint tint of it.
class StatusBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 80;
    static constexpr qreal kRadius = 20;
    static constexpr int kIconSize = 40;
    static constexpr int kRingDiameter = 36;
    static constexpr qreal kRingStroke = 3.5;
    static constexpr qreal kTint = 0.15;

    explicit StatusBadge(QWidget* parent = nullptr);

    // An icon from :/icons in `color`.
    void showIcon(const QString& iconName, const QColor& color);
    // A spinning ring in `color`.
    void showProgress(const QColor& color);

    [[nodiscard]] bool isShowingProgress() const { return m_iconName.isEmpty(); }
    // Empty while the ring shows.
    [[nodiscard]] QString iconName() const { return m_iconName; }
    [[nodiscard]] QColor color() const { return m_color; }

    [[nodiscard]] QSize sizeHint() const override { return {kSize, kSize}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ProgressRing* m_ring;
    QString m_iconName;
    QColor m_color;
};
