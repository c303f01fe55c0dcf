/*
 * Places a sheet at the bottom of the window and recomputes its place whenever its content, its
 * height or its slide changes. Three values decide the geometry: the height (fitted to the content
 * or a fraction of the window), the slide's progress, and the distance the handle has pulled the
 * sheet down. The entry animation, the handle and the setters change these and then call
 * relayout(), with the arithmetic kept in panelGeometry(). A drag runs as dragStarted(), dragged()
 * and dragEnded(), and the last one either closes the sheet or puts it back.
 */
#include "core/ui/bottom_sheet.h"

#include "core/theme.h"
#include "core/ui/easing.h"
#include "core/ui/scroll_bar.h"
#include "core/ui/shadow.h"
#include "core/ui/state_layer.h"
#include "core/ui/text_style.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

// Turns mouse and key input into calls on the sheet and keeps no geometry of its own. It starts
// outside the Tab order, since on a sheet that fits its content the keys have nothing to change.
class BottomSheet::DragHandle : public QWidget {
public:
    explicit DragHandle(BottomSheet* sheet)
        : QWidget(sheet->panel())
        , m_sheet(sheet) {
        setFixedHeight(kHandleBand);
        setCursor(Qt::OpenHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(tr("Drag handle"));
        setAccessibleDescription(tr("Drag down to close"));
    }

    void setResizable() {
        // Only a handle that changes the height is a control of its own, the sheet's last.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleDescription(tr("Drag, or press the arrow keys, to change the height"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar((width() - kHandleWidth) / 2.0, (height() - kHandleHeight) / 2.0,
                         kHandleWidth, kHandleHeight);
        if (StateLayer::hasVisibleFocus(*this)) {
            painter.setPen(QPen(Role::accent, 2));
            painter.setBrush(Qt::NoBrush);
            const QRectF ring = bar.adjusted(-6, -6, 6, 6);
            painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(Role::muted);
        painter.drawRoundedRect(bar, kHandleHeight / 2.0, kHandleHeight / 2.0);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // Measured in global coordinates because the handle moves along with the sheet; a local
        // position would shift under the pointer during the drag.
        m_pressY = event->globalPosition().y();
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
        m_sheet->dragStarted();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_dragging)
            m_sheet->dragged(int(std::lround(event->globalPosition().y() - m_pressY)));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // Clears the flag and tests its old value in one step, so a release with no drag under way
        // is ignored.
        if (!std::exchange(m_dragging, false))
            return;
        setCursor(Qt::OpenHandCursor);
        // Takes in the final pointer position first, since dragEnded() decides from the distance
        // stored by this call.
        m_sheet->dragged(int(std::lround(event->globalPosition().y() - m_pressY)));
        m_sheet->dragEnded();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // No value means the sheet fits its content; the arrow keys then go on to the base class
        // like other keys. Otherwise a step from 0.5 leads to 0.6 or 0.4, which
        // setHeightFraction() keeps within the limits.
        const std::optional<qreal> fraction = m_sheet->heightFraction();
        if (fraction && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            m_sheet->setHeightFraction(*fraction +
                                       (event->key() == Qt::Key_Up ? kKeyStep : -kKeyStep));
            return event->accept();
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    BottomSheet* m_sheet;
    qreal m_pressY = 0;
    bool m_dragging = false;
};

BottomSheet::BottomSheet(QWidget* anyWidgetInWindow)
    : Overlay(anyWidgetInWindow)
    , m_handle(new DragHandle(this))
    , m_scroll(createScrollArea(nullptr))
    , m_slide(new QVariantAnimation(this)) {
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_handle);
    layout->addWidget(m_scroll, 1);

    m_slide->setDuration(kEnterMs);
    m_slide->setEasingCurve(Easing::emphasizedDecelerate());
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    // Each tick lays the sheet out again, so a change of content or window size during the slide
    // is taken into account.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_slideProgress = value.toReal();
        relayout();
    });
}

void BottomSheet::setContent(QWidget* content) {
    if (m_content) {
        // The old content is taken out of the scroll area and deleted here, even when the new
        // content is null. Callers must not keep using a pointer to it.
        m_content->removeEventFilter(this);
        delete m_scroll->takeWidget();
    }
    m_content = content;
    if (!content)
        return;
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on; the sheet paints its surface
    content->installEventFilter(this);
    keepHandleLast();
    relayout();
}

void BottomSheet::keepHandleLast() {
    // A widget given a parent joins the end of the focus chain: after the content, so that the
    // sheet opens with the focus on its content and the handle is the last stop of Tab.
    if (m_handle->focusPolicy() == Qt::NoFocus)
        return;
    // Detaching the handle from its parent takes the focus away, so it is noted here and given
    // back at the end.
    const bool focused = m_handle->hasFocus();
    auto* layout = static_cast<QVBoxLayout*>(panel()->layout());
    layout->removeWidget(m_handle);
    m_handle->setParent(nullptr);
    m_handle->setParent(panel());
    layout->insertWidget(0, m_handle);
    // A layout shows a re-parented widget only on a later turn of the event loop; until then Tab
    // would skip it.
    m_handle->show();
    if (focused)
        m_handle->setFocus(Qt::OtherFocusReason);
}

QScrollArea* BottomSheet::createScrollArea(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new ScrollBar(Qt::Vertical));
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (content) {
        scroll->setWidget(content);
        content->setAutoFillBackground(false);
    }
    // Tab moves the focus without asking the area, which would otherwise leave it out of view.
    connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        // Focus changes arrive from the whole application; only a control inside this area's
        // content scrolls it. With the area as context object, the connection ends when the area
        // is destroyed.
        if (now && scroll->widget() && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now);
    });
    return scroll;
}

void BottomSheet::setResizable(qreal initial, qreal minimum, qreal maximum) {
    // A maximum below the minimum is raised to it, because std::clamp needs ordered bounds: 0.5
    // and 0.3 become 0.5 and 0.5.
    m_range = Range{minimum, std::max(minimum, maximum)};
    m_fraction = std::clamp(initial, m_range->minimum, m_range->maximum);
    // Must come before keepHandleLast(), which does nothing while the handle still refuses focus.
    m_handle->setResizable();
    keepHandleLast();
    relayout();
}

std::optional<qreal> BottomSheet::heightFraction() const {
    if (!m_range)
        return std::nullopt;
    return m_fraction;
}

void BottomSheet::setHeightFraction(qreal fraction) {
    if (!m_range)
        return;
    m_fraction = std::clamp(fraction, m_range->minimum, m_range->maximum);
    relayout();
}

QWidget* BottomSheet::dragHandle() const {
    return m_handle;
}

QLabel* BottomSheet::createTitle(const QString& text) {
    QLabel* title = textLabel(text, TextStyle::BodyLarge, Role::primaryText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    title->setContentsMargins(kTitlePadding, 0, kTitlePadding, kTitlePadding / 2);
    panel()->setAccessibleName(text);
    return title;
}

int BottomSheet::topMargin(const QRect& area) const {
    return area.width() > kMaxWidth ? kWideMargin : kTopMargin;
}

// The height of the handle's band plus the content at this width, so content that wants 300 gives
// 348. Wrapping content is asked for its height at the width, as its size hint may assume another
// one. The content's own minimum and maximum apply, the minimum winning if they conflict.
int BottomSheet::fittedHeight(int width) const {
    if (!m_content)
        return kHandleBand;
    const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                      : m_content->sizeHint().height();
    return kHandleBand +
           std::clamp(wanted, m_content->minimumHeight(),
                      std::max(m_content->minimumHeight(), m_content->maximumHeight()));
}

// For a 1000 by 800 area at the origin and content 300 high, the width is 640, the height 348 and
// the corner (180, 452). An area 700 wide gives 588, which leaves 56 on both sides. The height
// never exceeds the room under the top margin. The 1 is added because QRect::bottom() is the last
// row inside the rectangle.
QRect BottomSheet::panelGeometry(const QRect& area) const {
    const int width = area.width() > kMaxWidth ? std::min(kMaxWidth, area.width() - 2 * kWideMargin)
                                               : area.width();
    const int room = std::max(0, area.height() - topMargin(area));
    const int wanted = m_range ? int(std::lround(m_fraction * area.height())) : fittedHeight(width);
    const int height = std::min(wanted, room);
    // Sliding in from below the edge, or pulled down by the handle.
    const int lowered = int(std::lround((1 - m_slideProgress) * height)) + m_pulledDown;
    return {area.left() + (area.width() - width) / 2, area.bottom() + 1 - height + lowered, width,
            height};
}

void BottomSheet::paintPanel(QPainter& painter, const QRectF& rect) {
    Shadow::paint(painter, rect, kRadius, kElevation);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded at the top only: the sheet stands on the window's bottom edge.
    QPainterPath shape;
    // The rounded rectangle and the plain one overlap. The winding rule fills the overlap, where
    // the default odd-even rule would leave a hole.
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(rect, kRadius, kRadius);
    shape.addRect(rect.adjusted(0, kRadius, 0, 0));
    painter.fillPath(shape.simplified(), AppTheme::current().colorScheme.surface);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_range)
        relayout(); // a sheet that fits its content follows it
    return Overlay::eventFilter(watched, event);
}

void BottomSheet::showEvent(QShowEvent* event) {
    Overlay::showEvent(event);
    // Reset before the animation starts, so a sheet shown again slides in from below the edge once
    // more.
    m_slideProgress = 0;
    m_slide->start();
}

void BottomSheet::dragStarted() {
    // The fraction at the press is the base of the whole drag: dragged() receives the total
    // distance, not the step since the last move.
    m_fractionAtPress = m_fraction;
    m_pulledDown = 0;
}

void BottomSheet::dragged(int pulled) {
    if (m_range) {
        // Pulling down lowers the fraction. With height() at 800, a press at 0.5, a minimum of 0.3
        // and a pull of 240, wanted is 0.2: the fraction stops at 0.3 and the remaining 0.1
        // becomes 80 pixels of pull-down. The max() avoids a division by zero.
        const qreal wanted = m_fractionAtPress - qreal(pulled) / std::max(1, height());
        m_fraction = std::clamp(wanted, m_range->minimum, m_range->maximum);
        // Below the lowest height the sheet follows the pointer down, towards closing.
        m_pulledDown = int(std::lround(std::max<qreal>(0, m_range->minimum - wanted) * height()));
    } else {
        m_pulledDown = std::max(0, pulled);
    }
    relayout();
}

void BottomSheet::dragEnded() {
    // Pulled down by a third of itself, it is let go; less, and it springs back.
    const int restingHeight = panel()->height();
    if (m_pulledDown * 3 > restingHeight) {
        done(std::nullopt);
        return;
    }
    m_pulledDown = 0;
    relayout();
}
