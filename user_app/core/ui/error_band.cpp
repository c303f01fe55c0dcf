/*
 * Shows a wrapping message in a child label, on a tinted rounded band with an icon that the widget
 * paints itself. The layout's left margin and paintEvent() use the same padding and icon size, so
 * a change to one has to be made in both. The label holds the only copy of the message.
 */
#include "core/ui/error_band.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/text_style.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

ErrorBand::ErrorBand(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(this)) {
    // The height hint is a minimum: a layout may stretch the band but not squeeze it below its
    // text.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    // The icon is painted in the room left of the text.
    layout->setContentsMargins(kPadding + kIconSize + kIconGap, kPadding, kPadding, kPadding);
    // Markup in a message is shown as typed, not interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(textFont(TextStyle::Body, m_text->font()));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, Role::danger);
    m_text->setPalette(palette);
    layout->addWidget(m_text);
}

void ErrorBand::setMessage(const QString& message) {
    m_text->setText(message);
    // Not interactive, but a screen reader reads the message.
    setAccessibleName(message);
}

QString ErrorBand::message() const {
    return m_text->text();
}

void ErrorBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::tint(Role::danger, kTint));
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Level with the first line of the text.
    const qreal lineHeight = QFontMetricsF(m_text->font()).height();
    const qreal top = kPadding + (lineHeight - kIconSize) / 2.0;
    painter.drawPixmap(
        QPointF(kPadding, std::max<qreal>(kPadding / 2.0, top)),
        Icon::pixmap(QStringLiteral("error_outline"), Role::danger, kIconSize, *this));
}
