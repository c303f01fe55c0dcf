#pragma once

#include "core/ui/pressable.h"

#include <QColor>
#include <QString>
#include <optional>

// A row of a list that acts as one button: a leading icon, a title, and an optional supporting
// line under it. Click, Space or Enter activates it. Its accessible name is the title and its
// accessible description the supporting line.
class ListItem : public Pressable {
    Q_OBJECT

public:
    static constexpr int kOneLineHeight = 56;
    static constexpr int kTwoLineHeight = 72;
    static constexpr int kPadding = 16;
    static constexpr int kIconSize = 24;
    static constexpr int kIconGap = 16;
    static constexpr int kLineGap = 2;

    ListItem(const QString& iconName, const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const { return text(); }
    [[nodiscard]] QString iconName() const { return m_iconName; }
    void setIconColor(const QColor& color);
    [[nodiscard]] QColor iconColor() const { return m_iconColor; }
    // A colour of its own for the title (a destructive action's red); no value for white.
    void setTitleColor(std::optional<QColor> color);
    [[nodiscard]] QColor titleColor() const;
    void setSubtitle(const QString& subtitle);
    [[nodiscard]] QString subtitle() const { return m_subtitle; }
    // Extra room before the icon, for entries nested under others.
    void setIndent(int indent);
    [[nodiscard]] int indent() const { return m_indent; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont titleFont() const;
    [[nodiscard]] QFont subtitleFont() const;

    QString m_iconName;
    QColor m_iconColor;
    std::optional<QColor> m_titleColor;
    QString m_subtitle;
    int m_indent = 0;
};
