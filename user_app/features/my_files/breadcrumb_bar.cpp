/*
 * Shows the folder path as a row of clickable steps that scrolls sideways. setPath() keeps the
 * root link and rebuilds all that follows it from the hub's JSON, filling the lists behind links()
 * and isCurrent() in step. Clicks leave as signals; the bar itself opens nothing and changes its
 * path only through setPath(). Scrolling to the end takes cooperation between setPath(), which
 * marks the path as changed, and the scroll bar's range signal, which calls showEnd() again once
 * the layout has settled.
 */
#include "features/my_files/breadcrumb_bar.h"

#include "core/theme.h"
#include "core/ui/discard_later.h"
#include "core/ui/icon.h"
#include "core/ui/pressable.h"
#include "core/ui/text_style.h"
#include "services/hub_json.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {

// A step of the path: text, with an optional leading icon, that acts as a button.
class Link : public Pressable {
public:
    static constexpr int kPadding = 6;

    Link(const QString& text, const QString& iconName, const QColor& color, bool strong,
         QWidget* parent)
        : Pressable(parent)
        , m_iconName(iconName)
        , m_color(color) {
        // Fixed in both directions, so the layout keeps a link at its size hint and a long path
        // widens the row instead of squeezing the names.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont label = textFont(TextStyle::Label, font());
        label.setWeight(strong ? QFont::DemiBold : QFont::Normal);
        setFont(label);
        setText(text);
        setAccessibleName(text);
    }

    [[nodiscard]] QSize sizeHint() const override {
        // Rounded up so that a fraction of a pixel cannot clip the text: 30.2 wide gives 31 + 12 =
        // 43, and a home icon with its gap adds 22 more.
        qreal w = 2 * kPadding + std::ceil(QFontMetricsF(font()).horizontalAdvance(text()));
        if (!m_iconName.isEmpty())
            w += BreadcrumbBar::kHomeIconSize + kIconGap;
        return {int(w), BreadcrumbBar::kLinkHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const qreal layer = stateLayer(); layer > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::tint(m_color, layer));
            painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
        }
        // These steps mirror sizeHint(): with an icon the text starts at 6 + 18 + 4 = 28. Change
        // both together, or the text no longer fits.
        qreal x = kPadding;
        if (!m_iconName.isEmpty()) {
            const int size = BreadcrumbBar::kHomeIconSize;
            painter.drawPixmap(QPointF(x, (height() - size) / 2.0),
                               Icon::pixmap(m_iconName, m_color, size, *this));
            x += size + kIconGap;
        }
        painter.setPen(isEnabled() ? m_color : Role::muted);
        painter.drawText(QRectF(x, 0, width() - x - kPadding, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr int kIconGap = 4;
    static constexpr qreal kRadius = 6;
    QString m_iconName;
    QColor m_color;
};

} // namespace

BreadcrumbBar::BreadcrumbBar(QWidget* parent)
    : RowScrollArea(parent) {
    auto* row = new QWidget;
    m_layout = new QHBoxLayout(row);
    // The links' own padding makes up the rest of the side padding.
    m_layout->setContentsMargins(kSidePadding - Link::kPadding, kVerticalPadding, kSidePadding,
                                 kVerticalPadding);
    m_layout->setSpacing(0);
    m_root = new Link(tr("Root"), QStringLiteral("home"), Role::accent, false, row);
    connect(m_root, &QAbstractButton::clicked, this, &BreadcrumbBar::rootChosen);
    m_layout->addWidget(m_root);
    // The stretch must stay the last item, since setPath() finds its insertion point by counting
    // back from it.
    m_layout->addStretch();
    setRow(row);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &BreadcrumbBar::showEnd);
}

bool BreadcrumbBar::isCurrent(int index) const {
    // An index outside the list gives false.
    return m_current.value(index, false);
}

void BreadcrumbBar::setPath(const QJsonArray& breadcrumb, std::optional<qint64> currentFolderId) {
    // Setting the same path again keeps the widgets and the user's scroll position.
    if (breadcrumb == m_shown && currentFolderId == m_shownCurrent)
        return;
    m_shown = breadcrumb;
    m_shownCurrent = currentFolderId;
    discardLater(m_pathWidgets); // a click on a link may change the path
    m_links.clear();
    m_current.clear();

    for (const QJsonValue& value : breadcrumb) {
        const std::optional<QJsonObject> entry = HubJson::object(value);
        if (!entry)
            continue;
        const std::optional<qint64> id = HubJson::integer(entry->value(QStringLiteral("id")));
        const QString name = HubJson::text(entry->value(QStringLiteral("name")));
        // Without the check on `id`, an entry with no usable id would equal an empty
        // currentFolderId and be drawn as the open folder.
        const bool current = id && id == currentFolderId;

        auto* chevron = new QLabel(widget());
        chevron->setPixmap(
            Icon::pixmap(QStringLiteral("chevron_right"), Role::muted, kChevronSize, *this));
        auto* link = new Link(name, QString(), current ? Role::primaryText : Role::accent, current,
                              widget());
        if (id)
            connect(link, &QAbstractButton::clicked, this,
                    [this, id = *id] { emit folderChosen(id); });
        else
            link->setEnabled(false);          // nowhere to go without a whole-number id
        // With only the root and the stretch the count is 2, so the chevron goes in at 1 and the
        // link at 2; the next entry finds 4 items and starts at 3.
        const int at = m_layout->count() - 1; // before the stretch
        m_layout->insertWidget(at, chevron);
        m_layout->insertWidget(at + 1, link);
        m_pathWidgets << chevron << link;
        // Both lists grow together, so one index fits both; entries skipped above take up no
        // index.
        m_links.append(link);
        m_current.append(current);
    }
    m_pathChanged = true;
    showEnd();
}

void BreadcrumbBar::showEnd() {
    // The open folder is the path's last step: keep it in sight when the path changes.
    if (!m_pathChanged)
        return;
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->maximum());
    // A maximum of 0 means that the row fits or is not laid out yet, so the mark stays for the
    // next range change. Once the end has been shown it is cleared, and a later resize leaves the
    // user's scrolling alone.
    if (bar->maximum() > 0)
        m_pathChanged = false;
}
