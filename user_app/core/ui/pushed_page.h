#pragma once

#include "core/ui/overlay.h"

class QVariantAnimation;

// A full page pushed over the window, inside it: it slides in from the right edge over a
// darkening barrier and then covers the whole window. Its back action slides it out again and
// closes it with no result: the page's own back arrow calls back(), and Escape and Alt+Left (the
// system's back) do the same. The content brings its own title bar.
class PushedPage : public Overlay {
    Q_OBJECT

public:
    static constexpr int kEnterMs = 500;
    static constexpr int kExitMs = 200;

    explicit PushedPage(QWidget* anyWidgetInWindow);

    // The page's content, which fills it. The page takes ownership.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    // Slides out, then closes with no result. Once only.
    void back();
    [[nodiscard]] bool isLeaving() const { return m_leaving; }

protected:
    [[nodiscard]] QRect panelGeometry(const QRect& area) const override;
    [[nodiscard]] qreal scrimOpacity() const override;
    void showEvent(QShowEvent* event) override;

private:
    void slide(qreal to, int durationMs);

    QWidget* m_content = nullptr;
    QVariantAnimation* m_slide;
    qreal m_shown = 0; // 0 off the right edge, 1 covering the window
    bool m_entered = false;
    bool m_leaving = false;
};
