#pragma once

#include "core/ui/pressable.h"

#include <QColor>
#include <QString>

// A round button that shows only an icon. Its tooltip is its accessible name: an icon button has
// no other visible text.
class IconButton : public Pressable {
    Q_OBJECT

public:
    static constexpr int kSize = 40;
    static constexpr int kIconSize = 24;

    IconButton(const QString& iconName, const QString& toolTip, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    [[nodiscard]] QString iconName() const { return m_iconName; }
    // White at 70 % unless set.
    void setIconColor(const QColor& color);
    [[nodiscard]] QColor iconColor() const { return m_iconColor; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    QColor m_iconColor;
};
