/*
 * Draws a row of mutually exclusive segments in two layers. SegmentedButton paints the tint of the
 * checked segment, the outline and the dividers; its Segment children, painted on top, add their
 * state layer, check mark and label. The exclusive QButtonGroup holds the checked state and uses
 * list positions as ids, so ids, m_segments and m_shown share one numbering. A click reaches
 * chosen() through idClicked, while setCurrentIndex() changes the same state without the signal.
 */
#include "core/ui/segmented_button.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/state_layer.h"
#include "core/ui/text_style.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

QPainterPath pill(const QRectF& rect) {
    QPainterPath path;
    // Half the height as radius makes the ends semicircles: a rect 39 high gets a radius of 19.5.
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

QColor contentColor(const QWidget& widget) {
    const QColor onSurface = AppTheme::current().colorScheme.onSurface;
    return widget.isEnabled() ? onSurface : Palette::tint(onSurface, StateLayer::kDisabledContent);
}

} // namespace

Segment::Segment(const QString& text, QWidget* parent)
    : Pressable(parent) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(textFont(TextStyle::Label, font()));
    setText(text);
    setAccessibleName(text);
}

QSize Segment::sizeHint() const {
    // Room for the check mark always, so that choosing never changes the widths.
    const int label = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    // A label 40 wide asks for 24 + 18 + 8 + 40 = 90. Its width is rounded up, as a lost fraction
    // could elide the text.
    return {2 * SegmentedButton::kPadding + SegmentedButton::kIconSize + SegmentedButton::kIconGap +
                label,
            SegmentedButton::kHeight};
}

bool Segment::event(QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return Pressable::event(event);
}

void Segment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor content = contentColor(*this);
    if (const qreal layer = stateLayer(); layer > 0 && parentWidget()) {
        // The layer keeps to the group's outline at its rounded ends.
        QPainterPath box;
        box.addRect(QRectF(rect()));
        // Moves the group's pill into this segment's coordinates: a segment at x = 200 shifts it
        // by -200.
        const QPainterPath outline = pill(QRectF(parentWidget()->rect())).translated(-pos());
        painter.fillPath(outline.intersected(box), Palette::tint(content, layer));
    }

    const QFontMetricsF metrics(font());
    const qreal iconRoom = isChecked() ? SegmentedButton::kIconSize + SegmentedButton::kIconGap : 0;
    const qreal inner = width() - 2 * SegmentedButton::kPadding;
    const QString label =
        metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, inner - iconRoom));
    // Centres check mark and label as one block. At width 120 and a 40 wide label, inner is 96;
    // checked, x is 12 + (96 - 26 - 40) / 2 = 27 and the label starts at 53.
    qreal x = SegmentedButton::kPadding +
              std::max<qreal>(0, (inner - iconRoom - metrics.horizontalAdvance(label)) / 2);
    if (isChecked()) {
        const QPixmap check =
            Icon::pixmap(QStringLiteral("check"), content, SegmentedButton::kIconSize, *this);
        painter.drawPixmap(QPointF(x, (height() - SegmentedButton::kIconSize) / 2.0), check);
        x += iconRoom;
    }
    painter.setPen(content);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

SegmentedButton::SegmentedButton(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    for (const QString& label : labels) {
        auto* segment = new Segment(label, this);
        m_group->addButton(segment, int(m_segments.size()));
        m_segments.append(segment);
        layout->addWidget(segment, 1);
    }
    if (!m_segments.isEmpty())
        m_segments.first()->setChecked(true);
    // The tint belongs to the group's own painting, so a toggle must repaint the group as well as
    // the segments.
    connect(m_group, &QButtonGroup::idToggled, this, [this] { update(); });
    // idClicked fires for clicks but not for setChecked(). It also fires when the chosen segment
    // is clicked again, which the comparison with m_shown filters out.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != m_shown) {
            m_shown = id;
            emit chosen(id);
        }
    });
}

int SegmentedButton::currentIndex() const {
    // -1 when there are no segments, since no button is checked then.
    return m_group->checkedId();
}

void SegmentedButton::setCurrentIndex(int index) {
    if (index < 0 || index >= m_segments.size())
        return;
    m_segments.at(index)->setChecked(true);
    // Keeps m_shown in step; otherwise a later click on the segment chosen before this call would
    // pass for a repeat and emit nothing.
    m_shown = index;
}

QSize SegmentedButton::sizeHint() const {
    // Segments share the width equally, so each is as wide as the widest.
    int widest = 0;
    for (const Segment* segment : m_segments)
        widest = std::max(widest, segment->sizeHint().width());
    return {widest * int(m_segments.size()), kHeight};
}

void SegmentedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the 1-pixel outline falls on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = pill(outline);
    for (const Segment* segment : m_segments)
        if (segment->isChecked()) {
            // Intersecting with the pill rounds the tint at the group's ends and leaves it
            // straight between segments.
            QPainterPath box;
            box.addRect(QRectF(segment->geometry()));
            painter.fillPath(shape.intersected(box), Palette::tint(Role::accent, kSelectedTint));
        }
    const QColor line = isEnabled() ? Role::outline
                                    : Palette::tint(AppTheme::current().colorScheme.onSurface,
                                                    StateLayer::kDisabledContainer);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    // Starts at 1 because dividers stand only between segments, each at the left edge of the later
    // one.
    for (int i = 1; i < m_segments.size(); ++i) {
        const qreal x = m_segments.at(i)->geometry().left() + 0.5;
        painter.drawLine(QPointF(x, outline.top()), QPointF(x, outline.bottom()));
    }
}
