#pragma once

#include "core/ui/drag_gesture.h"

#include <QList>
#include <QWidget>

class QMouseEvent;
class TabController;
class QTimer;

// Pages side by side, one view wide each, that follow a TabController: a tab switch slides them
// into place, and a sideways drag (mouse or touch) or a sideways scroll (touchpad, tilt wheel)
// anywhere on a page moves to its neighbour. A drag that starts upright belongs to the page.
class SwipePages : public QWidget {
    Q_OBJECT

public:
    // A drag past this share of the width, or a quick flick, turns the page.
    static constexpr qreal kTurnFraction = 0.3;
    static constexpr qreal kFlickSpeed = 0.5; // logical pixels per millisecond
    // Letting go after holding still this long is no flick.
    static constexpr int kFlickPauseMs = 100;
    // A sideways scroll of this many pixels (touchpad) or one wheel notch turns the page.
    static constexpr int kScrollPixels = 120;
    static constexpr int kScrollAngle = 120;
    // The rest of a sideways scroll gesture is ignored until it pauses this long.
    static constexpr int kScrollPauseMs = 350;

    explicit SwipePages(TabController* controller, QWidget* parent = nullptr);
    ~SwipePages() override;

    // Adds `page` after those added; the pages take ownership.
    void addPage(QWidget* page);
    [[nodiscard]] int count() const { return int(m_pages.size()); }
    [[nodiscard]] QWidget* page(int index) const { return m_pages.value(index); }
    [[nodiscard]] TabController* controller() const { return m_controller; }
    // A drag is turning the pages now.
    [[nodiscard]] bool isDragging() const { return m_drag.isOurs(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPages();
    [[nodiscard]] bool isOnAPage(QObject* watched) const;
    [[nodiscard]] bool mayStart(QObject* watched, const QMouseEvent& press);
    void dragTo(qreal offset);
    [[nodiscard]] bool handleWheel(QObject* watched, QEvent* event);
    // Turns to the page that the drag let go of leads to.
    void settle();

    TabController* m_controller;
    QList<QWidget*> m_pages;

    DragGesture m_drag;
    int m_pressIndex = 0;

    qreal m_scrolled = 0;
    bool m_scrollSpent = false;
    QTimer* m_scrollPause;
};
