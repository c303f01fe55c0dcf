#pragma once

#include "core/ui/pressable.h"

#include <QColor>
#include <QString>
#include <optional>

class ProgressRing;

// A text button in one of three styles. Primary is the raised button of the theme; Outlined and
// Text are the quieter actions beside it. A busy button shows a small progress ring in place of
// its label, keeps its size and ignores clicks.
class Button : public Pressable {
    Q_OBJECT

public:
    enum class Style { Primary, Outlined, Text };

    // Outlined and Text buttons; a Primary button's height comes from the theme's padding.
    static constexpr int kHeight = 40;
    static constexpr int kLabelLineHeight = 20;
    static constexpr int kIconSize = 18;
    static constexpr int kIconGap = 8;
    static constexpr int kOutlinedPadding = 24;
    static constexpr int kTextPadding = 12;
    // Outlined and Text buttons leave less room on the side of their icon.
    static constexpr int kIconSidePadding = 16;
    static constexpr int kMinWidth = 64;
    static constexpr int kBusyRingDiameter = 20;
    static constexpr qreal kBusyRingStroke = 2;

    explicit Button(const QString& text, Style style = Style::Primary, QWidget* parent = nullptr);

    // Also keeps the accessible name equal to the visible label.
    void setText(const QString& text);

    void setButtonStyle(Style style);
    [[nodiscard]] Style buttonStyle() const { return m_style; }

    // A leading icon from :/icons, in the label's colour. Empty for none.
    void setIconName(const QString& name);
    [[nodiscard]] QString iconName() const { return m_iconName; }

    // A colour in place of the accent (danger, success): the container of a Primary button, the
    // label and outline of the others. No value for the theme's colours.
    void setColor(std::optional<QColor> color);
    [[nodiscard]] std::optional<QColor> color() const { return m_color; }

    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return m_busy; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct Colors {
        QColor container; // transparent for none
        QColor content;
        QColor outline; // transparent for none
    };
    [[nodiscard]] Colors colors() const;
    [[nodiscard]] int leftPadding() const;
    [[nodiscard]] int rightPadding() const;
    [[nodiscard]] qreal radius() const;
    void applyStyle();

    Style m_style;
    QString m_iconName;
    std::optional<QColor> m_color;
    bool m_busy = false;
    ProgressRing* m_ring = nullptr;
};
