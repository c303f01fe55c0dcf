/*
 * Moves a page in and out by animating one number, m_shown, from which both the panel's position
 * and the barrier's darkness follow. The first show event slides it to 1, and back() slides it to
 * 0 and closes the page when that slide ends.
 */
#include "core/ui/pushed_page.h"

#include "core/ui/easing.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

PushedPage::PushedPage(QWidget* anyWidgetInWindow)
    : Overlay(anyWidgetInWindow)
    , m_slide(new QVariantAnimation(this)) {
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toReal();
        relayout();
    });
    // The slide in ends with this signal too, so m_leaving tells the two apart.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (m_leaving)
            done(std::nullopt);
    });
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Cancel), QKeySequence(QKeySequence::Back)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &PushedPage::back);
    }
}

void PushedPage::setContent(QWidget* content) {
    if (m_content) {
        panel()->layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        panel()->layout()->addWidget(content);
}

void PushedPage::back() {
    // The shortcuts belong to the page, not to the disabled panel, so they can still call this
    // during the slide out.
    if (m_leaving || isFinished())
        return;
    m_leaving = true;
    // What is on its way out takes no more clicks or keys.
    panel()->setEnabled(false);
    slide(0, kExitMs);
}

void PushedPage::slide(qreal to, int durationMs) {
    m_slide->stop();
    // Starting from the current position lets back() interrupt the slide in without a jump, for
    // example from 0.6 down to 0.
    m_slide->setStartValue(m_shown);
    m_slide->setEndValue(to);
    m_slide->setDuration(durationMs);
    m_slide->setEasingCurve(m_leaving ? Easing::emphasizedAccelerate() : Easing::emphasized());
    m_slide->start();
}

void PushedPage::showEvent(QShowEvent* event) {
    Overlay::showEvent(event);
    // A page that is hidden and shown again stays where it was.
    if (std::exchange(m_entered, true))
        return;
    slide(1, kEnterMs);
}

QRect PushedPage::panelGeometry(const QRect& area) const {
    // In an area 800 wide, an m_shown of 0.25 puts the panel 600 to the right.
    return area.translated(int(std::lround((1 - m_shown) * area.width())), 0);
}

qreal PushedPage::scrimOpacity() const {
    return kScrimOpacity * m_shown;
}
