/*
 * Turns a named text style into a font and builds labels from it. The pixel size comes from the
 * header's scale and the weight from the switch here, while the colour goes into the label's
 * palette, so it can change later without touching the font.
 */
#include "core/ui/text_style.h"

#include <QLabel>
#include <QPalette>

namespace {

QFont::Weight weightOf(TextStyle style) {
    switch (style) {
    case TextStyle::Display:
    case TextStyle::Heading:
    case TextStyle::Title:
        return QFont::Bold;
    case TextStyle::Label:
        return QFont::Medium;
    default:
        return QFont::Normal;
    }
}

} // namespace

QFont textFont(TextStyle style, QFont base) {
    // Size and weight are replaced; the family, slant and spacing of `base` pass through.
    base.setPixelSize(textPixelSize(style));
    base.setWeight(weightOf(style));
    return base;
}

QLabel* textLabel(const QString& text, TextStyle style, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // names, codes and messages may come from the hub
    label->setWordWrap(true);
    label->setFont(textFont(style, label->font()));
    setTextColor(label, color);
    return label;
}

void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
