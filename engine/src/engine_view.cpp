/*
 * Fills the view with the application's root widget and hands on the keyboard focus that the view
 * receives. Focus changes landing on a descendant are remembered, and a later focus-in returns
 * there, or else to the first usable widget in tab order.
 */
#include "engine_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QVBoxLayout>

namespace ui_engine {

EngineView::EngineView(QWidget* root)
    : root_(root) {
    // Not in the tab chain itself: tabbing moves between the application's widgets only.
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(root);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { rememberFocus(now); });
}

EngineView::~EngineView() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void EngineView::rememberFocus(QWidget* now) {
    // Null, when the application loses the focus, leaves the remembered widget as it was.
    if (now && now != this && isAncestorOf(now))
        lastFocus_ = now;
}

void EngineView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (lastFocus_ && isAncestorOf(lastFocus_) && lastFocus_->isEnabled()) {
        lastFocus_->setFocus(event->reason());
        return;
    }
    // The chain is circular and spans the window: meeting this again ends the search, with the
    // focus left on the view.
    for (QWidget* candidate = nextInFocusChain(); candidate && candidate != this;
         candidate = candidate->nextInFocusChain()) {
        if (isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus) &&
            candidate->isEnabled() && candidate->isVisibleTo(this)) {
            candidate->setFocus(event->reason());
            return;
        }
    }
}

} // namespace ui_engine
