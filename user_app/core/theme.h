#pragma once

#include <QColor>
#include <QPalette>

class QApplication;

// The named colours of the client. Screens and the widget kit use these tokens, never literals.
namespace Palette {
inline const QColor background = QColor::fromRgba(0xFF111827);
inline const QColor surface = QColor::fromRgba(0xFF1F2937);
inline const QColor fieldFill = QColor::fromRgba(0xFF374151);
inline const QColor accent = QColor::fromRgba(0xFF00B4D8);
inline const QColor muted = QColor::fromRgba(0xFF6B7280);
inline const QColor success = QColor::fromRgba(0xFF2ECC71);
inline const QColor danger = QColor::fromRgba(0xFFE74C3C);
inline const QColor warning = QColor::fromRgba(0xFFF39C12);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
inline const QColor white70 = QColor::fromRgba(0xB3FFFFFF);

// The same colour at a fraction of its opacity, for badge, pill and header-card backgrounds.
[[nodiscard]] QColor tint(const QColor& color, qreal opacity);
} // namespace Palette

// The one look of the client: a dark theme with a cyan accent.
struct ThemeData {
    enum class Brightness { Dark, Light };
    struct ColorScheme {
        QColor primary, onPrimary, secondary, onSecondary, surface, onSurface, error, onError;
        friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
    };
    struct AppBarTheme {
        QColor background, foreground;
        int elevation = 0;
        friend bool operator==(const AppBarTheme&, const AppBarTheme&) = default;
    };
    struct CardTheme {
        QColor color;
        int elevation = 0;
        qreal radius = 0;
        friend bool operator==(const CardTheme&, const CardTheme&) = default;
    };
    struct InputTheme {
        QColor fill;
        qreal radius = 0;
        int focusedBorderWidth = 0;
        QColor focusedBorderColor;
        QColor labelColor;
        friend bool operator==(const InputTheme&, const InputTheme&) = default;
    };
    struct RaisedButtonTheme {
        QColor background, foreground;
        int paddingHorizontal = 0, paddingVertical = 0;
        qreal radius = 0;
        int labelWeight = 0; // CSS-style weight, 600 = semi-bold
        friend bool operator==(const RaisedButtonTheme&, const RaisedButtonTheme&) = default;
    };

    bool useMaterial3 = true;
    Brightness brightness = Brightness::Dark;
    QColor scaffoldBackground;
    ColorScheme colorScheme;
    AppBarTheme appBar;
    CardTheme card;
    InputTheme input;
    RaisedButtonTheme raisedButton;

    // The Qt palette that carries this theme to every widget that paints itself from a palette.
    [[nodiscard]] QPalette palette() const;

    friend bool operator==(const ThemeData&, const ThemeData&) = default;
};

class AppTheme {
public:
    // A fresh description on every read; pure.
    [[nodiscard]] static ThemeData darkTheme();

    // Makes `theme` the application's only theme: style, palette and the theme the kit reads.
    static void install(QApplication& app, const ThemeData& theme);
    // The installed theme (the dark theme until one is installed).
    [[nodiscard]] static const ThemeData& current();
};
