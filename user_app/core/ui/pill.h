#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// A small fully rounded label in one colour on a faint tint of it: a status or count badge.
// Delegates paint the same pill with Pill::paint. A count on an icon (the unread notifications on
// the bell) is a smaller pill filled with the accent colour, painted with Pill::paintCount.
class Pill : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 24;
    static constexpr int kPadding = 10;
    static constexpr qreal kTint = 0.15;
    static constexpr int kCountHeight = 16;
    static constexpr int kCountPadding = 4;
    static constexpr int kCountLimit = 99;
    // How far the count's pill sits right of the icon's middle and above its top.
    static constexpr int kCountOffsetX = 2;
    static constexpr int kCountOffsetY = 4;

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

    // The text of a count: empty for none (0 or less), the number up to kCountLimit, else
    // "99+".
    [[nodiscard]] static QString countText(qint64 count);
    // The count's pill on an icon painted at `icon`, kept inside `bounds` (the painted widget).
    [[nodiscard]] static QRectF countRect(const QRectF& icon, const QString& text,
                                          const QFont& base, const QRectF& bounds);
    // Paints the count `text` (see countText) on the icon at `icon`; nothing for an empty text.
    static void paintCount(QPainter& painter, const QRectF& icon, const QString& text,
                           const QFont& base, const QRectF& bounds);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};
