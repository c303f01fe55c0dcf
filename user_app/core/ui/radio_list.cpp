/*
 * Paints radio rows and keeps at most one text chosen among them. A click first marks its own row
 * through nextCheckState(), then reaches RadioList::choose(), which has setCurrent() bring the
 * other rows into line and emits chosen(). Calls to setItems() and setCurrent() from code change
 * the marks without that signal.
 */
#include "core/ui/radio_list.h"

#include "core/theme.h"
#include "core/ui/discard_later.h"
#include "core/ui/pressable.h"
#include "core/ui/state_layer.h"
#include "core/ui/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {
QFont labelFont(QFont font) {
    return textFont(TextStyle::BodyLarge, font);
}
} // namespace

RadioItem::RadioItem(const QString& text, QWidget* parent)
    : QRadioButton(text, parent) {
    Pressable::makePressable(*this);
    // Qt refuses to uncheck the checked button of an exclusive group, which would keep
    // setCurrent() from clearing the choice. The list keeps the rows exclusive itself.
    setAutoExclusive(false);
    setFont(labelFont(font()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RadioItem::sizeHint() const {
    const int label = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {kStateLayerSize + kLabelGap + label + kLabelGap, kHeight};
}

QSize RadioItem::minimumSizeHint() const {
    // Narrower than the size hint on purpose: the label is elided when space runs out, while the
    // mark stays whole.
    return {kStateLayerSize, kHeight};
}

// The whole row takes the click, not just the mark and the text.
bool RadioItem::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void RadioItem::nextCheckState() {
    if (!isChecked())
        setChecked(true);
}

void RadioItem::paintEvent(QPaintEvent*) {
    const ThemeData& theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor markColor =
        !isEnabled() ? Palette::tint(theme.colorScheme.onSurface, StateLayer::kDisabledContent)
                     : (isChecked() ? theme.colorScheme.primary : Role::muted);
    // The centre is at x = 20 + 4 = 24, half the row height, so the 40 wide state layer has the
    // same gap of 4 at the left as above and below.
    const QPointF centre(kStateLayerSize / 2.0 + (kHeight - kStateLayerSize) / 2.0, height() / 2.0);

    if (const qreal layer = StateLayer::opacity(*this, isDown()); layer > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::tint(markColor, layer));
        painter.drawEllipse(centre, kStateLayerSize / 2.0, kStateLayerSize / 2.0);
    }
    // The radius runs to the middle of the stroke: (20 - 2) / 2 = 9, and the pen adds 1 outside,
    // which makes the mark 20 across.
    const qreal ring = (kMarkSize - kRingWidth) / 2.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(markColor, kRingWidth));
    painter.drawEllipse(centre, ring, ring);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(markColor);
        painter.drawEllipse(centre, kDotSize / 2.0, kDotSize / 2.0);
    }

    const qreal left = centre.x() + kStateLayerSize / 2.0 + kLabelGap;
    // The label starts at 24 + 20 + 8 = 52, beyond the minimum width of 40, so the width is held
    // at zero or more.
    const QRectF label(left, 0, std::max<qreal>(0, width() - left - kLabelGap), height());
    painter.setPen(isEnabled()
                       ? theme.colorScheme.onSurface
                       : Palette::tint(theme.colorScheme.onSurface, StateLayer::kDisabledContent));
    painter.setFont(font());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));
}

RadioList::RadioList(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void RadioList::setItems(const QStringList& items) {
    if (items == m_items)
        return;
    m_items = items;
    discardLater(m_rows); // a choice may change the list
    for (const QString& item : items) {
        auto* row = new RadioItem(item, this);
        connect(row, &RadioItem::clicked, this, [this, row] { choose(row); });
        m_layout->addWidget(row);
        m_rows.append(row);
    }
    // New rows start unmarked. A current text that is still in the list is marked again; otherwise
    // the choice becomes empty.
    setCurrent(m_current);
}

void RadioList::setCurrent(const QString& item) {
    m_current = m_items.contains(item) ? item : QString();
    // Empty means no choice, so a row with an empty text is not marked here. Rows with equal texts
    // are marked together.
    for (RadioItem* row : std::as_const(m_rows))
        row->setChecked(!m_current.isEmpty() && row->text() == m_current);
}

void RadioList::choose(RadioItem* chosenRow) {
    if (chosenRow->text() == m_current)
        return;
    // The state is brought up to date before the signal, so a slot that asks for current() gets
    // the new choice.
    setCurrent(chosenRow->text());
    emit chosen(m_current);
}
