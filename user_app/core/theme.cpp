#include "core/theme.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

// Sets the alpha outright instead of scaling it: white70 at 0.38 comes out with alpha 0.38, not
// 0.7 times 0.38.
QColor Palette::tint(const QColor& color, qreal opacity) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// Changes the Window role alone in a copy of the widget's palette, so its text and other roles
// stay. Without the auto-fill flag a plain child widget would leave its background unpainted.
void Palette::fill(QWidget& widget, const QColor& color) {
    widget.setAutoFillBackground(true);
    QPalette colors = widget.palette();
    colors.setColor(QPalette::Window, color);
    widget.setPalette(colors);
}

ThemeData AppTheme::darkTheme() {
    ThemeData t;
    t.scaffoldBackground = Palette::background;
    // The dark scheme's defaults with primary and surface replaced (only what is painted).
    t.colorScheme = {
        .primary = Palette::accent,
        .onPrimary = QColor::fromRgba(0xFF000000),
        .surface = Palette::surface,
        .onSurface = Palette::white,
        .error = QColor::fromRgba(0xFFCF6679),
    };
    t.appBar = {.background = Palette::surface, .foreground = Palette::white};
    t.card = {.color = Palette::surface, .elevation = 2, .radius = 12};
    t.input = {.fill = Palette::fieldFill,
               .radius = 8,
               .focusedBorderWidth = 2,
               .focusedBorderColor = Palette::accent,
               .labelColor = Palette::muted};
    t.raisedButton = {.background = Palette::accent,
                      .foreground = Palette::white,
                      .paddingHorizontal = 24,
                      .paddingVertical = 12,
                      .radius = 8,
                      .labelWeight = 600};
    return t;
}

QPalette ThemeData::palette() const {
    QPalette p;
    const QColor disabledText = Palette::tint(colorScheme.onSurface, 0.38);
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, colorScheme.onSurface);
    p.setColor(QPalette::Base, input.fill);
    p.setColor(QPalette::AlternateBase, colorScheme.surface);
    p.setColor(QPalette::Text, colorScheme.onSurface);
    p.setColor(QPalette::PlaceholderText, input.labelColor);
    p.setColor(QPalette::Button, colorScheme.surface);
    p.setColor(QPalette::ButtonText, colorScheme.onSurface);
    p.setColor(QPalette::BrightText, colorScheme.error);
    p.setColor(QPalette::Highlight, colorScheme.primary);
    p.setColor(QPalette::HighlightedText, colorScheme.onPrimary);
    p.setColor(QPalette::Link, colorScheme.primary);
    p.setColor(QPalette::LinkVisited, colorScheme.primary);
    p.setColor(QPalette::ToolTipBase, colorScheme.surface);
    p.setColor(QPalette::ToolTipText, colorScheme.onSurface);
    p.setColor(QPalette::Light, input.fill);
    p.setColor(QPalette::Midlight, input.fill);
    p.setColor(QPalette::Mid, colorScheme.surface);
    p.setColor(QPalette::Dark, scaffoldBackground);
    p.setColor(QPalette::Shadow, QColor::fromRgba(0xFF000000));
    // The calls above name no colour group and so set the disabled group too; this override has to
    // come after them or it would be lost.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

namespace {
// Created on the first call and then assigned in place, so a reference from current() stays valid
// across install() and shows the new theme.
ThemeData& installedTheme() {
    static ThemeData theme = AppTheme::darkTheme();
    return theme;
}
} // namespace

void AppTheme::install(QApplication& app, const ThemeData& theme) {
    installedTheme() = theme;
    // Fusion paints from the palette alone, so the theme looks the same on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // The palette follows the style, so that the theme's colours are the ones that remain. Where
    // Fusion can't be created, the palette is still applied to the existing style.
    app.setPalette(theme.palette());
}

const ThemeData& AppTheme::current() {
    return installedTheme();
}

void AppTheme::adopt(const ThemeData& theme) {
    installedTheme() = theme;
}
