#pragma once

#include "core/ui/drag_gesture.h"

#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QAbstractItemView;
class ProgressRing;

// A list view that the user pulls down from its top to reload it. While pulled, a round indicator
// comes down from the top edge and fills; let go past the trigger distance, it spins until the
// refresh handler's task completes. F5 in the list refreshes as well. The view keeps its own
// behaviour otherwise: this only watches its presses.
class RefreshableList : public QWidget {
    Q_OBJECT

public:
    // Runs the refresh. Its task completes when the new content is in; it must not throw.
    using RefreshHandler = std::function<QCoro::Task<>()>;

    // How far the pointer must travel downwards, from a press at the top of the list.
    static constexpr int kTriggerDistance = 96;
    // The indicator's lower edge travels half as far as the pointer, up to this far below the
    // top edge.
    static constexpr qreal kDragRatio = 0.5;
    static constexpr int kMaxTravel = 80;
    // The gap above the indicator while the refresh runs.
    static constexpr int kRestOffset = 16;
    static constexpr int kIndicatorSize = 40;
    static constexpr int kRingDiameter = 24;
    static constexpr qreal kRingStroke = 3;

    // Shows `view`, which it takes ownership of.
    explicit RefreshableList(QAbstractItemView* view, QWidget* parent = nullptr);
    ~RefreshableList() override;

    [[nodiscard]] QAbstractItemView* view() const { return m_view; }
    void setOnRefresh(RefreshHandler handler) { m_onRefresh = std::move(handler); }

    // As if pulled past the trigger: runs the handler, unless a refresh is running already.
    void refresh();
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    // The indicator shows now, being pulled or spinning.
    [[nodiscard]] bool isIndicatorShown() const;

signals:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Indicator;

    QCoro::Task<> runRefresh();
    void pulledTo(qreal offset);
    void letGo(qreal pulled);
    void placeIndicator(qreal travel);
    void hideIndicator();
    [[nodiscard]] bool atTop() const;

    QAbstractItemView* m_view;
    Indicator* m_indicator;
    RefreshHandler m_onRefresh;
    bool m_refreshing = false;
    DragGesture m_pull;
    qreal m_travel = 0;
};
