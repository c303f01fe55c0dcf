/*
 * Turns a notification record into the texts, icon and colour of a card, then measures and paints
 * that card. contentOf reads the record once, and formatTime makes its timestamp relative to the
 * `now` passed in. heightFor and paintContent then work from the same Content, fonts, text width
 * and wrapping. These two must stay in step: a change to the text block in one alone leaves the
 * painted texts out of line with the height of the row.
 */
#include "features/notifications/notification_card.h"

#include "core/theme.h"
#include "core/ui/icon.h"
#include "core/ui/text_style.h"
#include "services/hub_json.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>

namespace {

// The weight depends on `unread`, so measuring and painting must pass the same flag.
QFont titleFont(QFont base, bool unread) {
    base.setPixelSize(NotificationCard::kTitlePixelSize);
    base.setWeight(unread ? QFont::DemiBold : QFont::Normal);
    return base;
}

QFont bodyFont(const QFont& base) {
    return textFont(TextStyle::Detail, base);
}

QFont timeFont(const QFont& base) {
    return textFont(TextStyle::Caption, base);
}

// `text` wrapped into at most `maxLines` lines of `width`, the last one cut with an ellipsis when
// the text goes on.
QStringList wrapped(const QString& text, const QFont& font, qreal width, int maxLines) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can, but inside a word that is wider than the line, such as a
    // long link.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // On the last line allowed, all the remaining text is taken rather than just what fits, so
        // that elidedText can tell whether to cut it. Line breaks in the rest become blanks, as it
        // must stay one line. With `maxLines` 2, the first line is added whole and the second is
        // made here.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The room left for the texts in a card `width` wide.
qreal textWidth(int width) {
    using C = NotificationCard;
    // The dot's room is kept for read cards too, so reading a notification does not wrap its body
    // anew. The lower bound of 1 keeps the width positive in a very narrow card.
    return std::max<qreal>(1, width - 2 * C::kPadding - C::kTileSize - 2 * C::kGap - C::kDotSize);
}

// A moment in time, split because QDateTime holds nothing finer than milliseconds.
struct Parsed {
    QDateTime instant;
    qint64 extraMicros = 0; // below the millisecond
    // Tells formatTime whether to give the date in UTC or as it was written.
    bool hasZone = false;
};

// Date, "T" or a blank, time of day with optional seconds and fraction, optional zone.
std::optional<Parsed> parseTimestamp(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)?)"
                       R"( ?(?:([Zz])|([+-])(\d\d)(?::?(\d\d))?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part gives an empty string, which toInt reads as 0; this is how absent
    // seconds or offset minutes become 0.
    const auto number = [&](int group) {
        return match.captured(group).toInt();
    };
    const QDate date(number(1), number(2), number(3));
    // Microseconds from the fraction's first six digits.
    const QString fraction = match.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    // ".5" is padded to 500000, and ".1234567" is cut to 123456: 123 milliseconds go into the time
    // and 456 microseconds into extraMicros. Without a fraction the result is 0.
    const int micros = fraction.toInt();
    const QTime time(number(4), number(5), number(6), micros / 1000);
    // The pattern checks only digits, so a 30 February or an hour of 25 is turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    Parsed parsed;
    parsed.extraMicros = micros % 1000;
    if (match.hasCaptured(8)) {
        parsed.hasZone = true;
        parsed.instant = QDateTime(date, time, Qt::UTC);
    } else if (match.hasCaptured(9)) {
        const int hours = number(10), minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds east of UTC; the sign covers the
        // minutes as well as the hours.
        const int sign = match.captured(9) == QLatin1String("-") ? -1 : 1;
        parsed.hasZone = true;
        parsed.instant =
            QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    } else {
        // A timestamp without a zone is read as the local time of this computer.
        parsed.instant = QDateTime(date, time, Qt::LocalTime);
    }
    if (!parsed.instant.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace

std::optional<qint64> NotificationCard::idOf(const QJsonObject& notification) {
    return HubJson::integer(notification.value(QStringLiteral("id")));
}

bool NotificationCard::isRead(const QJsonObject& notification) {
    // An id-like number other than 1, or no number at all, counts as unread, so a notification
    // with a damaged flag still stands out.
    return HubJson::integer(notification.value(QStringLiteral("is_read"))) == 1;
}

// The exact type is tested first, then "share" anywhere in the text, with case significant;
// anything else gets the general icon. typeColor makes the same tests, so a new type needs an
// entry in both.
QString NotificationCard::typeIcon(const QString& type) {
    if (type == QLatin1String("file_received"))
        return QStringLiteral("file_download");
    if (type.contains(QLatin1String("share")))
        return QStringLiteral("share");
    return QStringLiteral("info_outline");
}

QColor NotificationCard::typeColor(const QString& type) {
    if (type == QLatin1String("file_received"))
        return Role::accent;
    if (type.contains(QLatin1String("share")))
        return Role::warning;
    return Role::muted;
}

// Text shorter than 19 characters is returned as it is, even "2024-05-06T07:08", which the parser
// could read. Longer text that does not parse gives its characters 11 to 18: "2024-05-06 07:08:09
// xyz" shows "07:08:09".
QString NotificationCard::formatTime(const QString& timestamp, const QDateTime& now) {
    constexpr int kFullLength = 19; // YYYY-MM-DD HH:MM:SS
    if (timestamp.size() < kFullLength)
        return timestamp;
    const std::optional<Parsed> parsed = parseTimestamp(timestamp);
    if (!parsed)
        return timestamp.mid(11, 8);
    // The part below the millisecond counts at the borders: 60000 ms minus 456 microseconds is
    // 59999544, still under a minute.
    const qint64 micros = (now.toMSecsSinceEpoch() - parsed->instant.toMSecsSinceEpoch()) * 1000 -
                          parsed->extraMicros;
    // Integer division cuts toward zero, so every instant in the future is "Just now".
    const qint64 minutes = micros / 60'000'000;
    if (minutes < 1)
        return QStringLiteral("Just now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    // Each unit is cut, not rounded, so 119 minutes show as "1h ago" and 47 hours as "1d ago".
    const qint64 hours = micros / 3'600'000'000LL;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 days = micros / 86'400'000'000LL;
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    // From seven days on the date is shown, day first and without leading zeros.
    // "2024-03-05T01:00:00+05:30" is 19:30 UTC on the day before, so it shows "4/3/2024".
    const QDate day = parsed->hasZone ? parsed->instant.toUTC().date() : parsed->instant.date();
    return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

NotificationCard::Content NotificationCard::contentOf(const QJsonObject& notification,
                                                      const QDateTime& now) {
    Content content;
    const QString type = HubJson::text(notification.value(QStringLiteral("type")));
    content.icon = typeIcon(type);
    content.color = typeColor(type);
    content.title = HubJson::text(notification.value(QStringLiteral("title")));
    content.body = HubJson::optionalText(notification.value(QStringLiteral("body")));
    content.time = formatTime(HubJson::text(notification.value(QStringLiteral("created_at"))), now);
    content.unread = !isRead(notification);
    return content;
}

// `width` is the width of the card, not of the row around it, because paintContent wraps to the
// width of its `cardRect`.
int NotificationCard::heightFor(const Content& content, int width, const QFont& base) {
    const QFontMetricsF title(titleFont(base, content.unread)), body(bodyFont(base)),
        time(timeFont(base));
    qreal block = title.height() + kLineGap + time.height();
    if (content.body) {
        // A body that is present but yields no line still takes the height of one, as it does in
        // paintContent.
        const qsizetype lines = std::max<qsizetype>(
            1, wrapped(*content.body, bodyFont(base), textWidth(width), kBodyMaxLines).size());
        block += kLineGap + lines * body.height();
    }
    // The tile sets the least height; the sum is rounded up so that the texts are not cut by a
    // fraction of a pixel.
    return int(std::ceil(std::max<qreal>(block, kTileSize))) + 2 * kPadding;
}

void NotificationCard::paintContent(QPainter& painter, const QRect& cardRect,
                                    const Content& content, const QFont& base) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal middle = cardRect.top() + cardRect.height() / 2.0;

    // Leading: the type's icon on a square tinted with its colour.
    const QPointF tileAt(cardRect.left() + kPadding, middle - kTileSize / 2.0);
    painter.drawPixmap(tileAt, Icon::tile(content.icon, content.color, kTileSize, kIconSize, dpr));

    // Trailing: the unread dot.
    if (content.unread) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Role::accent);
        // QRect::right() is the last pixel inside, so 1 is added to reach the edge: a card at 0
        // with a width of 400 has right() 399.
        painter.drawEllipse(QRectF(cardRect.right() + 1 - kPadding - kDotSize,
                                   middle - kDotSize / 2.0, kDotSize, kDotSize));
    }

    // Middle: the title, the body when there is one, the time.
    const QFont title = titleFont(base, content.unread), body = bodyFont(base),
                time = timeFont(base);
    const QFontMetricsF titleMetrics(title), bodyMetrics(body), timeMetrics(time);
    const qreal left = tileAt.x() + kTileSize + kGap;
    const qreal room = textWidth(cardRect.width());
    const QStringList bodyLines =
        content.body ? wrapped(*content.body, body, room, kBodyMaxLines) : QStringList();
    const qreal block =
        titleMetrics.height() + kLineGap + timeMetrics.height() +
        (content.body ? kLineGap + std::max<qsizetype>(1, bodyLines.size()) * bodyMetrics.height()
                      : 0);
    // The block is centred as a whole, so its height must be known before the first line is drawn.
    qreal y = middle - block / 2;
    // Draws one line at `y` and moves `y` below it, so the order of the calls is the order on the
    // card.
    const auto line = [&](const QString& text, const QFontMetricsF& metrics) {
        painter.drawText(QRectF(left, y, room, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        y += metrics.height();
    };
    painter.setFont(title);
    painter.setPen(Role::primaryText);
    line(titleMetrics.elidedText(content.title, Qt::ElideRight, room), titleMetrics);
    painter.setPen(Role::muted);
    if (content.body) {
        y += kLineGap;
        painter.setFont(body);
        for (const QString& text : bodyLines)
            line(text, bodyMetrics);
        // Leaves the blank line that `block` counted, which keeps the time in its place.
        if (bodyLines.isEmpty())
            y += bodyMetrics.height();
    }
    y += kLineGap;
    painter.setFont(time);
    line(timeMetrics.elidedText(content.time, Qt::ElideRight, room), timeMetrics);
    painter.restore();
}
