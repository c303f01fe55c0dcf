/*
 * Wraps a list view so that a pull down from its top, or the refresh shortcut, runs one
 * asynchronous refresh. Events of the viewport go through the event filter to the drag gesture,
 * whose callbacks move the indicator and, on release, either start the refresh or hide it. Both
 * ways in meet in refresh(), and m_refreshing keeps runs from overlapping until the handler's task
 * ends.
 */
#include "core/ui/refreshable_list.h"

#include "core/theme.h"
#include "core/ui/progress_ring.h"
#include "core/ui/shadow.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

// A round surface holding the ring, raised a little above the list.
class RefreshableList::Indicator : public QWidget {
public:
    explicit Indicator(QWidget* parent)
        : QWidget(parent)
        , m_ring(new ProgressRing(this)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QMarginsF room = Shadow::extent(kElevation);
        // The largest side of the shadow's reach is kept on all four sides, so the circle stays in
        // the middle of the widget. Elevation 2 reaches 2, 0.5, 2 and 3.5, so the margin is 4 and
        // the widget 48 square.
        m_margin = int(std::ceil(std::max({room.left(), room.top(), room.right(), room.bottom()})));
        setFixedSize(kIndicatorSize + 2 * m_margin, kIndicatorSize + 2 * m_margin);
        m_ring->setDiameter(kRingDiameter);
        m_ring->setStrokeWidth(kRingStroke);
        m_ring->resize(kRingDiameter, kRingDiameter);
        m_ring->move((width() - kRingDiameter) / 2, (height() - kRingDiameter) / 2);
    }

    [[nodiscard]] ProgressRing* ring() const { return m_ring; }
    [[nodiscard]] int margin() const { return m_margin; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(m_margin, m_margin, kIndicatorSize, kIndicatorSize);
        Shadow::paint(painter, circle, kIndicatorSize / 2.0, kElevation);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Role::fieldFill);
        painter.drawEllipse(circle);
    }

private:
    static constexpr int kElevation = 2;
    ProgressRing* m_ring;
    int m_margin = 0;
};

RefreshableList::RefreshableList(QAbstractItemView* view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_indicator(new Indicator(this))
    , m_pull(DragGesture::Axis::Vertical, DragGesture::Direction::Positive,
             {.mayStart = [this](QObject*, const QMouseEvent&) { return !m_refreshing && atTop(); },
              .moved = std::bind_front(&RefreshableList::pulledTo, this),
              .released = std::bind_front(&RefreshableList::letGo, this)}) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Mouse events of an item view arrive at its viewport, not at the view itself.
    m_view->viewport()->installEventFilter(this);
    m_indicator->hide();
    // The view became a child after the indicator and would otherwise cover it.
    m_indicator->raise();

    auto* shortcut = new QShortcut(QKeySequence::Refresh, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &RefreshableList::refresh);
}

RefreshableList::~RefreshableList() = default;

bool RefreshableList::isIndicatorShown() const {
    return !m_indicator->isHidden();
}

// Also true when the content is too short to scroll, as the bar's range is then empty.
bool RefreshableList::atTop() const {
    const QScrollBar* bar = m_view->verticalScrollBar();
    return bar->value() <= bar->minimum();
}

void RefreshableList::refresh() {
    if (m_refreshing)
        return;
    // The task is dropped here; the coroutine has started already and carries on by itself.
    runRefresh();
}

QCoro::Task<> RefreshableList::runRefresh() {
    // A slot or the handler may delete the list, so no member may be touched after either until
    // this pointer is checked.
    const QPointer<RefreshableList> self(this);
    // Set before the signal, so that a slot calling refresh() returns at once.
    m_refreshing = true;
    m_pull.reset();
    // A travel of 56 puts the widget's top at 56 - 40 - 4 = 12, and so the circle 16 below the
    // edge.
    placeIndicator(kIndicatorSize + kRestOffset);
    m_indicator->ring()->setValue(std::nullopt);
    emit refreshStarted();
    if (!self)
        co_return;
    if (m_onRefresh) {
        // The handler is copied: the list may be given a new one, or go, while it runs.
        const RefreshHandler handler = m_onRefresh;
        try {
            co_await handler();
        } catch (...) {
            // A handler that fails anyway must not leave the indicator spinning for ever.
        }
        if (!self)
            co_return;
    }
    // Cleared before the last signal, so that a slot may start another refresh.
    m_refreshing = false;
    hideIndicator();
    emit refreshFinished();
}

void RefreshableList::placeIndicator(qreal travel) {
    m_travel = travel;
    // At a travel of zero the circle sits just above the top edge, out of sight.
    const int top = int(std::lround(travel)) - kIndicatorSize - m_indicator->margin();
    m_indicator->move((width() - m_indicator->width()) / 2, top);
    m_indicator->show();
    m_indicator->raise();
}

void RefreshableList::hideIndicator() {
    m_indicator->hide();
    m_indicator->ring()->setValue(0);
    m_travel = 0;
}

// The indicator is in no layout, so it is centred again here at the travel it had.
void RefreshableList::resizeEvent(QResizeEvent*) {
    if (isIndicatorShown())
        placeIndicator(m_travel);
}

bool RefreshableList::eventFilter(QObject* watched, QEvent* event) {
    return watched == m_view->viewport() && m_pull.filter(watched, event);
}

// An upward offset counts as zero. A pull of 96 gives a travel of 48 and a full ring; the travel
// stops at 80, after a pull of 160.
void RefreshableList::pulledTo(qreal offset) {
    const qreal pulled = std::max<qreal>(0, offset);
    placeIndicator(std::min<qreal>(pulled * kDragRatio, kMaxTravel));
    m_indicator->ring()->setValue(std::min<qreal>(pulled / kTriggerDistance, 1));
}

void RefreshableList::letGo(qreal pulled) {
    if (pulled >= kTriggerDistance)
        refresh();
    else
        hideIndicator();
}
