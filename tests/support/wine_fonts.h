#pragma once

// The fonts that Wine takes from this machine for the programs under test: every font directory
// but those that hold a font without outlines, such as a colour emoji font made of bitmaps.
// Wine's GDI finds no outline metrics in such a font, and Qt's Windows font engine reads them
// unchecked when it falls back to it for an emoji, so that a program crashed at random on a label
// with one. Windows' own emoji font has outlines.

#include <QString>
#include <QStringList>

namespace WineFonts {

// Whether the file is a TrueType or OpenType font, or a collection of them, with a font that has
// neither TrueType nor CFF outlines. Other files (Type 1, X11 bitmaps, anything else) are not.
[[nodiscard]] bool lacksOutlines(const QString& path);

// A fontconfig file naming the directories under `roots` that hold no font lacking outlines, nor
// any below them; the font caches are the system's and the user's.
[[nodiscard]] QString config(const QStringList& roots);

// config() of the system's font directories, written once for this process; its path.
[[nodiscard]] QString systemConfigFile();

} // namespace WineFonts
