#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// A small fully rounded label in one colour on a faint tint of it: a status or count badge.
// Delegates paint the same pill with Pill::paint.
class Pill : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 24;
    static constexpr int kPadding = 10;
    static constexpr qreal kTint = 0.15;

    Pill(const QString& text, const QColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    void setColor(const QColor& color);
    [[nodiscard]] QColor color() const { return m_color; }

    // The label font for a widget whose font is `base`.
    [[nodiscard]] static QFont labelFont(const QFont& base);
    [[nodiscard]] static QSize sizeFor(const QString& text, const QFont& base);
    static void paint(QPainter& painter, const QRectF& rect, const QString& text,
                      const QColor& color, const QFont& base);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};
