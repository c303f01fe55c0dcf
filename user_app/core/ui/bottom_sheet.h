#pragma once

#include "core/ui/overlay.h"

#include <QPointer>
#include <optional>

class QLabel;
class QScrollArea;
class QVariantAnimation;

// A modal sheet that slides up from the bottom edge of the window, on the window's barrier:
// rounded top corners, a drag handle, and content under it. A click on the barrier, Escape, or
// dragging the handle well down closes it with no result. It is as tall as its content unless it
// is resizable; then it takes a share of the window's height that the handle drags between two
// limits (with the mouse, or with the arrow keys once the handle has the focus).
class BottomSheet : public Overlay {
    Q_OBJECT

public:
    static constexpr qreal kRadius = 28;
    static constexpr int kMaxWidth = 640;
    static constexpr int kTopMargin = 72;
    // Windows wider than the maximum width keep this much room at the top and at the sides.
    static constexpr int kWideMargin = 56;
    static constexpr int kHandleWidth = 32;
    static constexpr int kHandleHeight = 4;
    static constexpr int kHandleBand = 48; // the handle with 22 above and below it
    static constexpr int kElevation = 1;
    static constexpr int kEnterMs = 400;
    // One arrow key on a resizable sheet's handle changes its height by this share of the window.
    static constexpr qreal kKeyStep = 0.1;
    static constexpr int kTitlePadding = 16;

    explicit BottomSheet(QWidget* anyWidgetInWindow);

    // The content under the handle; the sheet takes ownership. It scrolls when the window is too
    // short for it.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    // Makes the height a share of the window's: `initial` when it opens, then dragged between
    // `minimum` and `maximum`.
    void setResizable(qreal initial, qreal minimum, qreal maximum);
    [[nodiscard]] bool isResizable() const { return m_range.has_value(); }
    // The share of the window's height of a resizable sheet; no value for one that fits its
    // content.
    [[nodiscard]] std::optional<qreal> heightFraction() const;
    // Clamped to the limits; ignored by a sheet that fits its content.
    void setHeightFraction(qreal fraction);

    [[nodiscard]] QWidget* dragHandle() const;

    // A sheet's title in white and bold, as plain text, with room at the sides and below. It
    // also names the sheet for screen readers.
    [[nodiscard]] QLabel* createTitle(const QString& text);
    // A frameless area on the sheet's surface that scrolls `content` vertically and keeps the
    // control that has the focus in view. It takes ownership of `content`.
    [[nodiscard]] static QScrollArea* createScrollArea(QWidget* content);

protected:
    // Keeps the handle of a resizable sheet the last stop of Tab; call it after adding controls
    // to the content once it is set.
    void keepHandleLast();

    [[nodiscard]] QRect panelGeometry(const QRect& area) const override;
    void paintPanel(QPainter& painter, const QRectF& rect) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class DragHandle;
    struct Range {
        qreal minimum;
        qreal maximum;
    };

    [[nodiscard]] int topMargin(const QRect& area) const;
    [[nodiscard]] int fittedHeight(int width) const;
    // The handle's drag: `pulled` is how far the pointer moved down since the press.
    void dragStarted();
    void dragged(int pulled);
    void dragEnded();

    // Before the children made in the constructor: their arrival already reaches eventFilter.
    QPointer<QWidget> m_content;
    DragHandle* m_handle;
    QScrollArea* m_scroll;
    std::optional<Range> m_range;
    qreal m_fraction = 0;
    qreal m_fractionAtPress = 0;
    // How far the sheet is pulled down below its lowest resting place by a drag.
    int m_pulledDown = 0;
    QVariantAnimation* m_slide;
    qreal m_slideProgress = 1; // 0 below the window's edge, 1 in place
};
