#pragma once

#include <QString>
#include <QWidget>

class IconButton;
class QHBoxLayout;
class QLabel;

// A screen's title bar in the app bar's colours: an optional back arrow, the bold title, and
// actions at its right edge.
class AppBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;
    static constexpr int kPadding = 16;
    // The back arrow's round button sits this far from the leading edge.
    static constexpr int kLeadingPadding = 8;

    explicit AppBar(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const;
    // Shows a back arrow (tooltip "Back") before the title; its clicks emit backRequested.
    void setBackVisible(bool visible);
    [[nodiscard]] IconButton* backButton() const { return m_back; }
    // Adds `action` at the right edge, after those added before. The bar takes ownership.
    void addAction(QWidget* action);

signals:
    void backRequested();

private:
    void applyPadding();

    QHBoxLayout* m_row;
    IconButton* m_back;
    QLabel* m_title;
};
