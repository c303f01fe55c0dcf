#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The client's named text styles, sized from the type scale. A piece that needs another weight
// (a semi-bold button label, an emphasised link) sets it on the style's font.
enum class TextStyle {
    Display,   // 28 px bold: the client's name on the connect screen
    Heading,   // 24 px bold: greetings and dialog headlines
    Title,     // 22 px bold: the app bar's title
    BodyLarge, // 16 px: typed text and list choices
    Body,      // 14 px: messages, statuses, errors and subtitles
    Label,     // 14 px medium: buttons, chips, tabs and links
    Detail,    // 13 px: detail lines such as a file's size
    Caption,   // 12 px: codes, floating labels, pills and navigation labels
};

// The pixel size of `style`.
[[nodiscard]] constexpr int textPixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::Display:
        return 28;
    case TextStyle::Heading:
        return 24;
    case TextStyle::Title:
        return 22;
    case TextStyle::BodyLarge:
        return 16;
    case TextStyle::Body:
    case TextStyle::Label:
        return 14;
    case TextStyle::Detail:
        return 13;
    case TextStyle::Caption:
        return 12;
    }
    return 14;
}

// `base` (its family and the like) in the size and weight of `style`.
[[nodiscard]] QFont textFont(TextStyle style, QFont base);

// A word-wrapped plain-text label in `style` and `color`: the kit's one way to put text up.
[[nodiscard]] QLabel* textLabel(const QString& text, TextStyle style, const QColor& color,
                                QWidget* parent = nullptr);

// Gives `label` another text colour.
void setTextColor(QLabel* label, const QColor& color);
