#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

class QApplication;

// The colours of the client by value. Screens and the widget kit name them by role (below).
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
// Makes `widget` paint its whole area in `color` behind its children.
void fill(QWidget& widget, const QColor& color);
} // namespace Palette

// What each colour is for: the tokens that screens and the widget kit use.
namespace Role {
inline const QColor background = Palette::background; // screen backgrounds
inline const QColor surface = Palette::surface;       // app bars, cards, panels, dialogs
inline const QColor fieldFill = Palette::fieldFill;   // text fields, tracks, scroll handles
inline const QColor accent = Palette::accent;         // primary actions, selection, focus, progress
inline const QColor primaryText = Palette::white;     // titles, names and typed text
inline const QColor secondaryText = Palette::white70; // secondary text on dark surfaces
inline const QColor muted = Palette::muted;           // hints, details, inactive icons and labels
inline const QColor outline = Palette::muted;         // edges of chips and outlined buttons
inline const QColor success = Palette::success;       // success messages and badges
inline const QColor warning = Palette::warning;       // folders, the lock, manual hub entry
inline const QColor danger = Palette::danger;         // errors, delete actions, offline states
} // namespace Role

// The colour of each kind of file, on the cards and the supported-files chips.
namespace FileColors {
inline const QColor pdf = Palette::danger;
inline const QColor spreadsheet = Palette::success;
inline const QColor document = QColor::fromRgba(0xFF2196F3);
inline const QColor image = Palette::accent;
inline const QColor slideshow = QColor::fromRgba(0xFFFF9800);
inline const QColor text = QColor::fromRgba(0xFF9E9E9E);
inline const QColor other = Palette::muted;
} // namespace FileColors

// The one look of the client: a dark theme with a cyan accent. It holds what the kit reads.
struct ThemeData {
    struct ColorScheme {
        QColor primary, onPrimary, surface, onSurface, error;
        friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
    };
    struct AppBarTheme {
        QColor background, foreground;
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
    // Makes `theme` the one that current() gives, leaving the application's style and palette as
    // they are: for a library of the program loaded after the theme was installed, whose own copy
    // of this code must read the same theme.
    static void adopt(const ThemeData& theme);
};
