#pragma once

#include "core/theme.h"
#include "features/my_files/file_record.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <optional>

class QFont;
class QPainter;

// The card that stands for one file record in every file list.
class FileCard {
public:
    // What the card shows.
    struct Content {
        QString name;
        QString icon;
        QColor color;
        QString sizeText;
        std::optional<QString> owner;
        bool locked = false;
    };

    static constexpr int kHeight = 72;
    static constexpr int kTileSize = 44;
    static constexpr int kIconSize = 24;
    static constexpr int kPadding = 14;
    static constexpr int kGap = 14;
    // A size of its own between body and body-large: the name leads a dense row.
    static constexpr int kNamePixelSize = 15;
    static constexpr int kLineGap = 4;
    static constexpr int kDetailGap = 8; // between the size and the owner
    static constexpr int kLockSize = 20;
    static constexpr int kLockGap = 4;
    static constexpr int kChevronSize = 24;
    // The chevron's glyph has room of its own inside its box.
    static constexpr int kTrailingPadding = 8;

    [[nodiscard]] static Content contentOf(const FileRecord& file);
    // The detail line as the card paints it (the size, then "• owner"), for screen readers.
    [[nodiscard]] static QString detailText(const Content& content);

    // The text after the last "." of `name` in lower case; the whole name without a dot.
    [[nodiscard]] static QString extensionOf(const QString& name);

    // The icon (from :/icons) and colour of a file with `extension`.
    [[nodiscard]] static QString _getFileIcon(const QString& extension);
    [[nodiscard]] static QColor _getFileColor(const QString& extension);
    // Bytes as "512 B", "1.3 KB", "2.0 MB", "5120.0 GB" (1 KB = 1024 bytes).
    [[nodiscard]] static QString _formatSize(qint64 bytes);

    // Paints the card's content (not its surface) inside `cardRect`.
    static void paintContent(QPainter& painter, const QRect& cardRect, const Content& content,
                             const QFont& base);
};
