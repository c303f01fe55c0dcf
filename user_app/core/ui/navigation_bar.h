#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;

// The fixed bottom navigation of the main screens: every item shows its icon and label at all
// times and keeps its place. The selected item takes its filled icon in the accent colour, the
// others their outlined icon in the muted colour. The items share the bar's width. A tap only
// reports the item; the owner selects. An item may carry a count badge on its icon.
class NavigationBar : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QString label;
        QString icon;         // from :/icons, shown while not selected
        QString selectedIcon; // from :/icons, shown while selected
    };

    static constexpr int kHeight = 56;
    static constexpr int kIconSize = 24;
    static constexpr int kIconLabelGap = 4;
    static constexpr int kMinItemWidth = 80;
    static constexpr int kPreferredItemWidth = 168;

    explicit NavigationBar(const QList<Item>& items, QWidget* parent = nullptr);

    [[nodiscard]] int count() const { return int(m_buttons.size()); }
    void setCurrentIndex(int index);
    [[nodiscard]] int currentIndex() const { return m_current; }
    // The item as a button (its accessible name is its label), for focus and for tests.
    [[nodiscard]] QAbstractButton* item(int index) const;
    // Shows `badge` (Pill::countText) on the item's icon, none when empty; screen readers read
    // the label, then `spoken` ("Alerts, 3 unread").
    void setBadge(int index, const QString& badge, const QString& spoken);
    [[nodiscard]] QString badge(int index) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class ItemButton;

    void layoutItems();

    QList<ItemButton*> m_buttons;
    int m_current = 0;
};
