#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The bar at the top of a main screen, in the theme's app bar colours: the screen's title at the
// left, and actions or indicators added at the right.
class AppBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;
    static constexpr int kPadding = 16;
    // Icon buttons bring room of their own; the bar ends closer to them.
    static constexpr int kTrailingPadding = 8;

    explicit AppBar(const QString& title, QWidget* parent = nullptr);

    // Adds `widget` after those added, at the right end of the bar.
    void addTrailing(QWidget* widget);
    [[nodiscard]] QLabel* titleLabel() const { return m_title; }

private:
    QHBoxLayout* m_row;
    QLabel* m_title;
};
