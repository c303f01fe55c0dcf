#include "widgets/social_links_dialog.h"

#include "core/app_info.h"
#include "core/theme.h"
#include "core/ui/button.h"
#include "core/ui/icon.h"
#include "core/ui/icon_view.h"
#include "core/ui/pressable.h"
#include "core/ui/text_style.h"
#include "platform/url_opener.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A rounded box in a link's colour: the icon, the label over the subtitle, an open-elsewhere mark.
class LinkRow : public Pressable {
public:
    static constexpr int kHeight = 60;
    static constexpr int kPadding = 14;
    static constexpr int kIconSize = 24;
    static constexpr int kGap = 14;
    static constexpr int kMarkSize = 16;
    static constexpr qreal kRadius = 12;
    static constexpr qreal kFill = 0.08;
    static constexpr qreal kBorder = 0.3;

    LinkRow(const QColor& color, const QString& icon, const QString& label, const QString& subtitle)
        : m_color(color)
        , m_icon(icon)
        , m_subtitle(subtitle) {
        // The label is kept as the button's own text; paintEvent() reads it back through text(),
        // so there is no field for it.
        setText(label);
        setAccessibleName(label);
        setAccessibleDescription(subtitle);
        setFixedHeight(kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    [[nodiscard]] QSize sizeHint() const override {
        return {SocialLinksDialog::kContentWidth, kHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half of a 1 wide outline falls outside it. Moved in by
        // 0.5, the outline stays within the widget; at height 60 the box runs from 0.5 to 59.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Palette::tint(m_color, kBorder), 1));
        painter.setBrush(Palette::tint(m_color, kFill));
        painter.drawRoundedRect(box, kRadius, kRadius);
        // Feedback from Pressable goes over the fill but under the icon and text drawn later; 0
        // means there is none to draw.
        if (const qreal layer = stateLayer(); layer > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::tint(Role::primaryText, layer));
            painter.drawRoundedRect(box, kRadius, kRadius);
        }
        // Icons and text are centred on this line: in a row 60 high it is 30, so the icon starts
        // at 18 and the mark at 22.
        const qreal middle = height() / 2.0;
        painter.drawPixmap(QPointF(kPadding, middle - kIconSize / 2.0),
                           Icon::pixmap(m_icon, m_color, kIconSize, *this));
        painter.drawPixmap(
            QPointF(width() - kPadding - kMarkSize, middle - kMarkSize / 2.0),
            Icon::pixmap(QStringLiteral("open_in_new"), Role::muted, kMarkSize, *this));

        QFont label = textFont(TextStyle::Label, font());
        label.setWeight(QFont::DemiBold);
        const QFont subtitle = textFont(TextStyle::Caption, font());
        const QFontMetricsF labelMetrics(label), subtitleMetrics(subtitle);
        const qreal left = kPadding + kIconSize + kGap;
        // What is left for text between icon and mark. At a width of 340, left is 52 and the room
        // 340 - 52 - 14 - 16 - 14 = 244; max() keeps a very narrow row from passing on a negative
        // width.
        const qreal room = std::max<qreal>(0, width() - left - kGap - kMarkSize - kPadding);
        const qreal top = middle - (labelMetrics.height() + subtitleMetrics.height()) / 2;
        painter.setFont(label);
        painter.setPen(Role::primaryText);
        painter.drawText(QRectF(left, top, room, labelMetrics.height()), Qt::AlignLeft,
                         labelMetrics.elidedText(text(), Qt::ElideRight, room));
        painter.setFont(subtitle);
        painter.setPen(Role::muted);
        painter.drawText(QRectF(left, top + labelMetrics.height(), room, subtitleMetrics.height()),
                         Qt::AlignLeft,
                         subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, room));
    }

private:
    QColor m_color;
    QString m_icon;
    QString m_subtitle;
};

// The badge at the top: the code icon on a faint square of the accent.
class Badge : public QWidget {
public:
    Badge() { setFixedSize(SocialLinksDialog::kBadgeSize, SocialLinksDialog::kBadgeSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        using D = SocialLinksDialog;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::tint(Role::accent, 0.15));
        painter.drawRoundedRect(QRectF(rect()), D::kBadgeRadius, D::kBadgeRadius);
        // Centres the icon: (64 - 32) / 2 leaves 16 on each side.
        const qreal inset = (D::kBadgeSize - D::kBadgeIconSize) / 2.0;
        painter.drawPixmap(QPointF(inset, inset), Icon::pixmap(QStringLiteral("code"), Role::accent,
                                                               D::kBadgeIconSize, *this));
    }
};

QLabel* centredLabel(const QString& text, TextStyle style, const QColor& color) {
    QLabel* label = textLabel(text, style, color);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

SocialLinksDialog::SocialLinksDialog(QWidget* anyWidgetInWindow)
    : Dialog(anyWidgetInWindow) {
    const QString title = tr("Developed by %1").arg(AppInfo::developerName);
    panel()->setAccessibleName(title);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // No common spacing, because the gaps differ: 16 under the badge, then 8, 4 and 20 before the
    // rows.
    layout->setSpacing(0);
    layout->addWidget(new Badge, 0, Qt::AlignHCenter);
    layout->addSpacing(2 * kHeaderGap);
    layout->addWidget(centredLabel(title, TextStyle::Title, Role::primaryText));
    layout->addSpacing(kHeaderGap);
    layout->addWidget(centredLabel(AppInfo::developerRole, TextStyle::Body, Role::muted));
    layout->addSpacing(kHeaderGap / 2);
    layout->addWidget(centredLabel(AppInfo::developerEmail, TextStyle::Caption, Role::accent));
    layout->addSpacing(kRowsGap);

    const auto at = [](const QString& handle) {
        return QStringLiteral("@") + handle;
    };
    // Array order is the order on screen. In each call the fourth argument is what the row shows
    // beneath its label and the fifth is what gets opened.
    QAbstractButton* const rows[] = {
        _socialButton(QColor::fromRgba(0xFF25D366), QStringLiteral("chat"), tr("WhatsApp Channel"),
                      tr("Join for updates"), AppInfo::updatesChannelUrl),
        _socialButton(QColor::fromRgba(0xFF0088CC), QStringLiteral("send"), tr("Telegram"),
                      at(AppInfo::telegramHandle), AppInfo::telegramUrl),
        _socialButton(Role::primaryText, QStringLiteral("music_note"), tr("TikTok"),
                      at(AppInfo::tiktokHandle), AppInfo::tiktokUrl),
        _socialButton(QColor::fromRgba(0xFF8B5CF6), QStringLiteral("language"), tr("Portfolio"),
                      AppInfo::portfolioHost, AppInfo::portfolioUrl),
        _socialButton(QColor::fromRgba(0xFFEA4335), QStringLiteral("email"), tr("Email"),
                      AppInfo::developerEmail, QStringLiteral("mailto:") + AppInfo::developerEmail),
    };
    // The gap goes ahead of each row but the first: five rows get four gaps, and nothing is added
    // after the last.
    for (QAbstractButton* row : rows) {
        if (row != rows[0])
            layout->addSpacing(kRowSpacing);
        layout->addWidget(row);
    }
    setContent(content);

    Button* close = addButton(tr("Close"));
    close->setColor(Role::muted);
    connect(close, &Button::clicked, this, [this] { done(std::nullopt); });
}

QAbstractButton* SocialLinksDialog::_socialButton(const QColor& color, const QString& icon,
                                                  const QString& label, const QString& subtitle,
                                                  const QString& target) {
    auto* row = new LinkRow(color, icon, label, subtitle);
    // The target is captured by value: the parameter is a reference that may name a temporary,
    // such as the joined mailto: text, gone long before a click.
    connect(row, &QAbstractButton::clicked, this, [this, target] { _launch(target); });
    return row;
}

// Takes the string by value, so the coroutine has its own copy. No member is used after the wait,
// which is why the dialog may close meanwhile without a check here.
QCoro::Task<> SocialLinksDialog::_launch(QString target) {
    // StrictMode makes a malformed target an invalid QUrl instead of mending it. What open()
    // throws ends here, as the click handler does not await the task.
    try {
        // The answer changes nothing: the dialog stays as it is either way, without a message.
        co_await UrlOpener::open(QUrl(target, QUrl::StrictMode));
    } catch (...) {
    }
}
