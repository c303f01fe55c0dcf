#pragma once

#include "core/ui/pressable.h"

#include <QColor>
#include <QString>
#include <optional>

// A compact outlined choice or action. A selectable chip toggles on click and shows its selected
// state as a tinted container.
class Chip : public Pressable {
    Q_OBJECT

public:
    static constexpr int kHeight = 32;
    static constexpr qreal kRadius = 8;
    static constexpr int kPadding = 16;
    static constexpr int kIconSidePadding = 8;
    static constexpr int kIconSize = 18;
    static constexpr int kIconGap = 8;
    static constexpr qreal kSelectedTint = 0.2;

    explicit Chip(const QString& text, QWidget* parent = nullptr);

    // Also keeps the accessible name equal to the visible label.
    void setText(const QString& text);
    // A leading icon from :/icons. Empty for none.
    void setIconName(const QString& name);
    [[nodiscard]] QString iconName() const { return m_iconName; }
    // A colour of its own for the icon (a folder's amber); no value for the label's colour.
    void setIconColor(std::optional<QColor> color);
    [[nodiscard]] std::optional<QColor> iconColor() const { return m_iconColor; }

    // A selectable chip is a checkable button: toggled() reports the change.
    void setSelectable(bool selectable) { setCheckable(selectable); }
    [[nodiscard]] bool isSelectable() const { return isCheckable(); }
    void setSelected(bool selected) { setChecked(selected); }
    [[nodiscard]] bool isSelected() const { return isChecked(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    std::optional<QColor> m_iconColor;
};
