#pragma once

#include "core/ui/pressable.h"

#include <QColor>
#include <QString>

// A round button that shows only an icon. Its tooltip is its accessible name: an icon button has
// no other visible text. A count badge on the icon (Pill::paintCount) adds what it says to the
// name.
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
    // Shows `badge` (Pill::countText) on the icon, none when empty; screen readers read the
    // tooltip, then `spoken` ("Notifications, 3 unread").
    void setBadge(const QString& badge, const QString& spoken);
    [[nodiscard]] QString badge() const { return m_badge; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleName();

    QString m_iconName;
    QColor m_iconColor;
    QString m_badge;
    QString m_spokenBadge;
};
