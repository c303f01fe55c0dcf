#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFont;
class QPainter;

// The card that stands for one notification record. Records come from the hub as they are; a key
// of the wrong type shows as if it were absent.
class NotificationCard {
public:
    // The current time; tests fix it.
    using Clock = std::function<QDateTime()>;

    // What the card shows.
    struct Content {
        QString title;
        std::optional<QString> body;
        QString time;
        QString icon;
        QColor color;
        bool unread = true;
    };

    static constexpr int kPadding = 14;
    static constexpr int kTileSize = 40;
    static constexpr int kIconSize = 22;
    static constexpr int kGap = 14;
    // The file cards' name size: the title leads a dense row.
    static constexpr int kTitlePixelSize = 15;
    static constexpr int kLineGap = 3;
    static constexpr int kBodyMaxLines = 2;
    static constexpr int kDotSize = 8;

    [[nodiscard]] static Content contentOf(const QJsonObject& notification, const QDateTime& now);

    // The record's `id`, when it is a whole number.
    [[nodiscard]] static std::optional<qint64> idOf(const QJsonObject& notification);
    // Read exactly when `is_read` is the number 1.
    [[nodiscard]] static bool isRead(const QJsonObject& notification);

    // The icon (from :/icons) and colour of a notification of `type`.
    [[nodiscard]] static QString typeIcon(const QString& type);
    [[nodiscard]] static QColor typeColor(const QString& type);

    // "Just now", "5m ago", "3h ago", "2d ago", else the day as "5/3/2024". A text shorter than a
    // full date and time is shown as it is; one that is no date and time shows its time of day.
    [[nodiscard]] static QString formatTime(const QString& timestamp, const QDateTime& now);

    // The card's height for `content` in a card `width` wide.
    [[nodiscard]] static int heightFor(const Content& content, int width, const QFont& base);
    // Paints the card's content (not its surface) inside `cardRect`.
    static void paintContent(QPainter& painter, const QRect& cardRect, const Content& content,
                             const QFont& base);
};
