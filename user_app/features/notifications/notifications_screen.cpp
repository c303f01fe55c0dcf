/*
 * Loads the member's notifications from the hub and shows a list of cards, a loading ring or an
 * empty page. Changes to the list, the count and the loading flag go through setState(), and
 * refresh() then derives the widgets from those fields, so the two can't drift apart. Taps, swipes
 * and the "Read all" button send a request through act(), whose success starts a new load. Loads
 * and actions are coroutines that may resume after the screen is gone, so they hold a QPointer and
 * test it before touching a member.
 */
#include "features/notifications/notifications_screen.h"

#include "core/theme.h"
#include "core/ui/app_bar.h"
#include "core/ui/button.h"
#include "core/ui/card_list_view.h"
#include "core/ui/icon_view.h"
#include "core/ui/progress_ring.h"
#include "core/ui/refreshable_list.h"
#include "core/ui/swipe_to_dismiss.h"
#include "core/ui/text_style.h"
#include "features/notifications/notification_card_delegate.h"
#include "features/notifications/notification_list_model.h"
#include "services/hub_json.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString listPath = QStringLiteral("/api/notifications");

QString notificationPath(const char* pattern, qint64 id) {
    return QString::fromLatin1(pattern).arg(id);
}

} // namespace

NotificationsScreen::NotificationsScreen(ApiService& api, QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_bar(new AppBar(tr("Notifications")))
    , m_readAll(new Button(QString(), Button::Style::Text))
    , m_body(new QStackedWidget)
    , m_loading(new QWidget)
    , m_empty(buildEmptyState())
    , m_model(new NotificationListModel(m_clock, this))
    , m_view(new CardListView(NotificationCardDelegate::kHalfGap, NotificationCard::kTileSize))
    , m_list(new RefreshableList(m_view))
    , m_swipe(new SwipeToDismiss(m_view))
    , m_refreshEmpty(new QShortcut(QKeySequence::Refresh, this)) {
    Palette::fill(*this, Role::background);
    // A click on the empty page gives it the focus, so that F5 reaches it.
    setFocusPolicy(Qt::ClickFocus);

    m_readAll->setObjectName(QStringLiteral("readAllButton"));
    m_bar->addAction(m_readAll);
    connect(m_readAll, &Button::clicked, this, [this] { _markAllRead(); });
    connect(m_bar, &AppBar::backRequested, this, [this] {
        if (m_onBack)
            m_onBack();
    });

    auto* loadingLayout = new QVBoxLayout(m_loading);
    auto* ring = new ProgressRing;
    ring->setObjectName(QStringLiteral("loadingRing"));
    ring->setColor(Role::accent);
    loadingLayout->addWidget(ring, 0, Qt::AlignCenter);

    m_view->setObjectName(QStringLiteral("notificationList"));
    m_view->setAccessibleName(tr("Notifications"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new NotificationCardDelegate(m_swipe, m_view));
    m_view->setResizeMode(QListView::Adjust); // card heights follow the width
    connect(m_view, &CardListView::chosen, this, &NotificationsScreen::onActivated);
    connect(m_swipe, &SwipeToDismiss::dismissed, this, &NotificationsScreen::onDismissed);
    m_list->setOnRefresh([this] { return _load(); });

    // The empty page has no list to pull; F5 reloads it all the same.
    m_refreshEmpty->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_refreshEmpty, &QShortcut::activated, this, [this] { _load(); });

    m_body->addWidget(m_loading);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_body, 1);

    // The ring must show before the first load: _isLoading starts true, and _load() runs at once
    // up to its first wait.
    refresh();
    _load();
}

NotificationsScreen::~NotificationsScreen() = default;

// Called from the constructor's initialiser list, before the members declared after m_empty are
// set, so it must build the page from constants and locals alone.
QWidget* NotificationsScreen::buildEmptyState() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(
        new IconView(QStringLiteral("notifications_off"), Role::muted, kEmptyIconSize), 0,
        Qt::AlignHCenter);
    layout->addSpacing(kEmptyGap);
    QLabel* message = textLabel(tr("No notifications"), TextStyle::BodyLarge, Role::muted);
    message->setObjectName(QStringLiteral("emptyMessage"));
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);
    layout->addStretch();
    return page;
}

void NotificationsScreen::setOnBack(std::function<void()> onBack) {
    m_onBack = std::move(onBack);
    m_bar->setBackVisible(bool(m_onBack));
}

// The model holds a clock of its own for the cards' times; setting just one would let the rows and
// _formatTime() disagree.
void NotificationsScreen::setClock(NotificationCard::Clock clock) {
    m_clock = std::move(clock);
    m_model->setClock(m_clock);
}

QString NotificationsScreen::_formatTime(const QString& timestamp) const {
    return NotificationCard::formatTime(timestamp, m_clock());
}

void NotificationsScreen::setState(const std::function<void()>& change) {
    change();
    refresh();
}

void NotificationsScreen::refresh() {
    m_readAll->setText(tr("Read all (%1)").arg(_unreadTotal));
    m_readAll->setVisible(_unreadTotal > 0);
    m_model->setNotifications(_notifications);
    // Loading wins over an empty list, so the first load shows the ring and not "No
    // notifications".
    QWidget* shown = _isLoading                 ? m_loading
                     : _notifications.isEmpty() ? m_empty
                                                : static_cast<QWidget*>(m_list);
    m_body->setCurrentWidget(shown);
    m_refreshEmpty->setEnabled(shown == m_empty);
}

QCoro::Task<> NotificationsScreen::_load() {
    const QPointer<NotificationsScreen> self(this);
    const quint64 load = ++m_loadsStarted;
    std::optional<QJsonObject> answer;
    try {
        answer = co_await m_api.get(listPath);
    } catch (...) {
        answer.reset(); // a failed load keeps what is shown
    }
    if (!self)
        co_return;
    std::optional<QJsonArray> list;
    qint64 unread = 0;
    if (answer) {
        // An answer in which HubJson finds no list is treated like a failed load and changes
        // nothing shown, while a missing count reads as 0.
        list = HubJson::list(answer->value(QStringLiteral("notifications")));
        unread = HubJson::integer(answer->value(QStringLiteral("unreadCount"))).value_or(0);
    }
    // Loads are numbered in the order they start. If loads 1 and 2 overlap and 2 answers first,
    // m_loadApplied becomes 2; answer 1 then fails the test 1 > 2 and is dropped.
    const bool apply = list && load > m_loadApplied;
    setState([&] {
        if (apply) {
            _notifications = *list;
            _unreadTotal = unread;
            m_loadApplied = load;
        }
        // Cleared for failed and outdated loads too, or a first load that fails would leave the
        // ring up.
        _isLoading = false;
    });
    if (apply)
        emit loaded(_notifications, _unreadTotal);
}

// Takes the task by value, so the request lives in this coroutine's frame while it is awaited,
// even though callers such as onActivated() drop the task they get back.
QCoro::Task<> NotificationsScreen::act(QCoro::Task<QJsonObject> request) {
    const QPointer<NotificationsScreen> self(this);
    try {
        co_await std::move(request);
    } catch (...) {
        co_return; // ignored: no message and no reload
    }
    if (self)
        _load();
}

QCoro::Task<> NotificationsScreen::_markRead(qint64 id) {
    return act(m_api.post(notificationPath("/api/notifications/%1/read", id)));
}

QCoro::Task<> NotificationsScreen::_markAllRead() {
    return act(m_api.post(QStringLiteral("/api/notifications/read-all")));
}

QCoro::Task<> NotificationsScreen::_delete(qint64 id) {
    return act(m_api.deleteRequest(notificationPath("/api/notifications/%1", id)));
}

void NotificationsScreen::onActivated(const QModelIndex& index) {
    const QJsonObject record = m_model->record(index.row());
    const std::optional<qint64> id = NotificationCard::idOf(record);
    // A read entry takes no tap.
    if (id && !NotificationCard::isRead(record))
        _markRead(*id);
}

// Rows and _notifications share their indexes because refresh() hands the model the whole array.
// The unread count is not touched here: it changes with the load that follows a successful delete.
// A record without a whole-number id sends nothing and returns with the next load that still lists
// it.
void NotificationsScreen::onDismissed(const QModelIndex& index) {
    const int row = index.row();
    if (row < 0 || row >= _notifications.size())
        return;
    // Read before the removal, after which the same row holds the next record.
    const std::optional<qint64> id = NotificationCard::idOf(_notifications.at(row).toObject());
    // It leaves the screen at once, whatever the hub answers; a failed delete brings it back
    // with the next load.
    setState([&] { _notifications.removeAt(row); });
    if (id)
        _delete(*id);
}
