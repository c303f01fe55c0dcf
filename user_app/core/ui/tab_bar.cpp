/*
 * Lays out a row of tab buttons and paints the divider and the sliding indicator around them. A
 * click only calls setIndex on the controller; its indexChanged then sets which tab is checked,
 * and its positionChanged repaints the indicator, possibly between two tabs. The selection lives
 * in the controller and the tabs mirror it. The bar holds a plain pointer to the controller, which
 * must stay alive as long as the bar paints or takes clicks.
 */
#include "core/ui/tab_bar.h"

#include "core/theme.h"
#include "core/ui/pressable.h"
#include "core/ui/tab_controller.h"
#include "core/ui/text_style.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

class TabBar::Tab : public Pressable {
public:
    Tab(const QString& text, QWidget* parent)
        : Pressable(parent) {
        setCheckable(true);
        // The bar decides which tab is selected; a click only asks for it.
        setAutoExclusive(false);
        setFont(textFont(TextStyle::Label, font()));
        setLabel(text);
    }

    void setLabel(const QString& text) {
        setText(text);
        setAccessibleName(text);
        update();
    }

    [[nodiscard]] qreal labelWidth() const {
        // Rounded up, so that the cut to int in sizeHint can't take a fraction of a pixel off the
        // label.
        return std::ceil(QFontMetricsF(font()).horizontalAdvance(text()));
    }

protected:
    // A click on a checkable button would toggle it here. Left empty, so a click on the selected
    // tab doesn't uncheck it: setIndex emits no indexChanged for the same index, and nothing would
    // check the tab again.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor content = isChecked() ? Role::accent : Role::muted;
        if (const qreal layer = stateLayer(); layer > 0)
            painter.fillRect(rect(), Palette::tint(content, layer));
        painter.setPen(content);
        const QRectF area = QRectF(rect()).adjusted(kLabelPadding, 0, -kLabelPadding, 0);
        painter.drawText(area, Qt::AlignCenter,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, area.width()));
    }
};

TabBar::TabBar(TabController* controller, const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new Tab(labels[i], this);
        connect(tab, &QAbstractButton::clicked, this, [this, i] { m_controller->setIndex(i); });
        m_tabs.append(tab);
    }
    connect(m_controller, &TabController::indexChanged, this, &TabBar::refreshSelection);
    connect(m_controller, &TabController::positionChanged, this, qOverload<>(&QWidget::update));
    // indexChanged reports later changes only, so the controller's present index is taken over
    // here.
    refreshSelection();
}

void TabBar::setTabText(int index, const QString& text) {
    if (index < 0 || index >= count() || m_tabs[index]->text() == text)
        return;
    m_tabs[index]->setLabel(text);
    update(); // the indicator takes the label's width
}

QString TabBar::tabText(int index) const {
    return index >= 0 && index < count() ? m_tabs[index]->text() : QString();
}

QAbstractButton* TabBar::tab(int index) const {
    return index >= 0 && index < count() ? m_tabs[index] : nullptr;
}

QSize TabBar::sizeHint() const {
    qreal widest = 0;
    for (const Tab* tab : m_tabs)
        widest = std::max(widest, tab->labelWidth());
    // The tabs share one width, so the widest label sets it for all: three tabs with a widest
    // label of 60 ask for (60 + 2 * 16) * 3 = 276.
    return {int(widest + 2 * kLabelPadding) * std::max(1, count()), kHeight};
}

QSize TabBar::minimumSizeHint() const {
    return {0, kHeight};
}

void TabBar::resizeEvent(QResizeEvent*) {
    layoutTabs();
}

void TabBar::layoutTabs() {
    const int n = count();
    for (int i = 0; i < n; ++i) {
        // Each edge is computed from the full width, so a tab ends exactly where the next begins
        // and the last one ends at width(). Three tabs in 100 pixels get the edges 0, 33, 66 and
        // 100; adding up a rounded width of 33 would leave a gap.
        const int left = width() * i / n;
        const int right = width() * (i + 1) / n;
        m_tabs[i]->setGeometry(left, 0, right - left, kHeight - kDividerHeight);
    }
}

void TabBar::refreshSelection() {
    // If the controller's index lies beyond the last tab, no tab is checked.
    for (int i = 0; i < count(); ++i)
        m_tabs[i]->setChecked(i == m_controller->index());
    update();
}

QRectF TabBar::indicatorRect(int index) const {
    const Tab* tab = m_tabs[index];
    const qreal room = tab->width() - 2 * kIndicatorInset;
    // The indicator is as wide as the label, within bounds. The inner min keeps the lower bound
    // from passing the upper one, which std::clamp doesn't allow: a tab 20 wide has room for 16,
    // less than the minimum of 24, so the indicator is 16 wide.
    const qreal w = std::clamp(tab->labelWidth(), std::min(kMinIndicatorWidth, room), room);
    const qreal left = tab->x() + (tab->width() - w) / 2;
    // The indicator spans 44 to 47 in height, right above the divider at 47.
    return {left, kHeight - kDividerHeight - kIndicatorHeight, w, kIndicatorHeight};
}

void TabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, kHeight - kDividerHeight, width(), kDividerHeight), Role::fieldFill);
    // Without tabs only the divider is drawn. Going on would clamp to an upper bound of -1 and ask
    // for a tab that doesn't exist.
    if (m_tabs.isEmpty())
        return;

    // Between two tabs the indicator blends their places and widths.
    const qreal position = std::clamp<qreal>(m_controller->position(), 0, count() - 1);
    // With three tabs, position 1.25 gives from 1, to 2 and t 0.25, a quarter of the way. On the
    // last tab from and to are both 2 and t is 0, so no tab past the end is asked for.
    const int from = int(std::floor(position));
    const int to = std::min(from + 1, count() - 1);
    const qreal t = position - from;
    const QRectF a = indicatorRect(from), b = indicatorRect(to);
    const QRectF bar(a.left() + (b.left() - a.left()) * t, a.top(),
                     a.width() + (b.width() - a.width()) * t, kIndicatorHeight);

    // Rounded at the top only.
    QPainterPath path;
    const qreal r = kIndicatorHeight;
    path.moveTo(bar.bottomLeft());
    path.lineTo(bar.left(), bar.top() + r);
    // Angles run counterclockwise from three o'clock: from 180, the left side, -90 sweeps
    // clockwise to the top. The square of side 2 * r makes the corner's radius r.
    path.arcTo(QRectF(bar.left(), bar.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(bar.right() - r, bar.top());
    path.arcTo(QRectF(bar.right() - 2 * r, bar.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(bar.bottomRight());
    path.closeSubpath();
    painter.fillPath(path, Role::accent);
}
