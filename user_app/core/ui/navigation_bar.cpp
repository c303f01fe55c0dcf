/*
 * A row of checkable buttons that share the bar's width, where m_current alone holds the selection
 * and the buttons' checked states mirror it. A tap changes nothing here: it emits tapped, and the
 * selection moves only when setCurrentIndex is called. Badges and names are kept by the buttons,
 * and the bar forwards to them by index.
 */
#include "core/ui/navigation_bar.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/pill.h"
#include "core/ui/pressable.h"
#include "core/ui/text_style.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

class NavigationBar::ItemButton : public Pressable {
public:
    ItemButton(const Item& item, QWidget* parent)
        : Pressable(parent)
        , m_item(item) {
        setCheckable(true);
        // Qt refuses to uncheck the checked button of an exclusive group, and setCurrentIndex does
        // just that when the selection moves to a later item.
        setAutoExclusive(false);
        setText(item.label);
        setAccessibleName(item.label);
    }

    void setBadge(const QString& badge, const QString& spoken) {
        m_badge = badge;
        setAccessibleName(badge.isEmpty() || spoken.isEmpty()
                              ? m_item.label
                              : m_item.label + QStringLiteral(", ") + spoken);
        update();
    }
    [[nodiscard]] const QString& badge() const { return m_badge; }

protected:
    // The owner decides the selection.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QColor content = selected ? Role::accent : Role::muted;
        if (const qreal layer = stateLayer(); layer > 0)
            painter.fillRect(rect(), Palette::tint(content, layer));

        // The selected item's label grows from caption to label size.
        QFont label = textFont(selected ? TextStyle::Label : TextStyle::Caption, font());
        label.setWeight(QFont::Medium);
        const QFontMetricsF metrics(label);
        // Icon, gap and label are centred as one block. With a label 16 high the block is 24 + 4 +
        // 16 = 44, so in a height of 56 the icon starts at 6 and the label at 34. A selected
        // item's larger font makes the block taller and moves its icon up a little.
        const qreal block = kIconSize + kIconLabelGap + metrics.height();
        const qreal top = (height() - block) / 2;
        const QPixmap icon =
            Icon::pixmap(selected ? m_item.selectedIcon : m_item.icon, content, kIconSize, *this);
        const QRectF iconArea((width() - kIconSize) / 2.0, top, kIconSize, kIconSize);
        painter.drawPixmap(iconArea.topLeft(), icon);
        Pill::paintCount(painter, iconArea, m_badge, font(), QRectF(rect()));
        painter.setFont(label);
        painter.setPen(content);
        const QRectF text(0, top + kIconSize + kIconLabelGap, width(), metrics.height());
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(m_item.label, Qt::ElideRight, width()));
    }

private:
    Item m_item;
    QString m_badge;
};

NavigationBar::NavigationBar(const QList<Item>& items, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new ItemButton(items[i], this);
        // A click leaves the checked state alone, because nextCheckState does nothing, so it
        // reaches the owner only through this signal.
        connect(button, &QAbstractButton::clicked, this, [this, i] { emit tapped(i); });
        // Screen readers toggle a checkable button instead of clicking it: a tap all the same,
        // and the selection stays the owner's to change.
        connect(button, &QAbstractButton::toggled, this, [this, i](bool checked) {
            // setCurrentIndex also sets off toggled, but it has updated m_current by then, so the
            // states agree and nothing is reported. Only a toggle from elsewhere gets past this
            // line.
            if (checked == (i == m_current))
                return;
            if (checked)
                emit tapped(i);
            // Puts the button back in line with m_current, which the owner may have changed while
            // handling tapped. Unchecking the selected item reports no tap and is simply undone
            // here. The toggled signal this call may emit ends at the check above.
            m_buttons[i]->setChecked(i == m_current);
        });
        m_buttons.append(button);
    }
    setCurrentIndex(0);
}

void NavigationBar::setCurrentIndex(int index) {
    // Must be set before the loop, as the toggled handler compares against it; otherwise a change
    // made by the owner would be reported as a tap. The inner max keeps the upper bound at 0 for
    // an empty bar, since std::clamp needs its bounds in order.
    m_current = std::clamp(index, 0, std::max(0, count() - 1));
    for (int i = 0; i < count(); ++i)
        m_buttons[i]->setChecked(i == m_current);
}

QAbstractButton* NavigationBar::item(int index) const {
    return index >= 0 && index < count() ? m_buttons[index] : nullptr;
}

void NavigationBar::setBadge(int index, const QString& badge, const QString& spoken) {
    if (index >= 0 && index < count())
        m_buttons[index]->setBadge(badge, spoken);
}

QString NavigationBar::badge(int index) const {
    return index >= 0 && index < count() ? m_buttons[index]->badge() : QString();
}

QSize NavigationBar::sizeHint() const {
    return {kPreferredItemWidth * std::max(1, count()), kHeight};
}

QSize NavigationBar::minimumSizeHint() const {
    return {kMinItemWidth * std::max(1, count()), kHeight};
}

void NavigationBar::resizeEvent(QResizeEvent*) {
    layoutItems();
}

void NavigationBar::layoutItems() {
    // The items share the whole width, so each is a wide target.
    const int n = count();
    for (int i = 0; i < n; ++i) {
        // Multiplying before dividing spreads the leftover pixels, and each item ends where the
        // next begins. For a width of 100 and three items the left edges are 0, 33 and 66 and the
        // widths 33, 33 and 34, with no gap at the right.
        const int left = width() * i / n;
        m_buttons[i]->setGeometry(left, 0, width() * (i + 1) / n - left, height());
    }
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Role::surface);
}
