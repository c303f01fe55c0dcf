#pragma once

#include "features/notifications/notification_card.h"
#include "services/api_service.h"

#include <QJsonArray>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class AppBar;
class Button;
class NotificationListModel;
class CardListView;
class QModelIndex;
class QShortcut;
class QStackedWidget;
class RefreshableList;
class SwipeToDismiss;

// The member's notifications from the hub, newest as the hub orders them: a tap marks an unread
// one read, "Read all" marks every one read, and a swipe to the left deletes one. Loads fail
// silently and keep what was shown; failed actions are ignored. Shown as the Alerts page of the
// navigation and, with a back arrow, as a page of its own.
class NotificationsScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kEmptyIconSize = 64;
    static constexpr int kEmptyGap = 16;

    explicit NotificationsScreen(ApiService& api, QWidget* parent = nullptr);
    ~NotificationsScreen() override;

    // Shows a back arrow before the title that runs `onBack`.
    void setOnBack(std::function<void()> onBack);
    // Where the times come from; the system's clock unless set.
    void setClock(NotificationCard::Clock clock);

    [[nodiscard]] QString _formatTime(const QString& timestamp) const;

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] qint64 unreadTotal() const { return _unreadTotal; }
    [[nodiscard]] const QJsonArray& notifications() const { return _notifications; }
    [[nodiscard]] CardListView* listView() const { return m_view; }
    [[nodiscard]] RefreshableList* refreshable() const { return m_list; }
    [[nodiscard]] SwipeToDismiss* swipe() const { return m_swipe; }

signals:
    // A load's answer replaced the list and the count.
    void loaded(const QJsonArray& notifications, qint64 unreadTotal);

private:
    void setState(const std::function<void()>& change);
    void refresh();

    QCoro::Task<> _load();
    QCoro::Task<> _markRead(qint64 id);
    QCoro::Task<> _markAllRead();
    QCoro::Task<> _delete(qint64 id);
    // Sends one action's request; a success reloads the list, a failure is ignored.
    QCoro::Task<> act(QCoro::Task<QJsonObject> request);
    void onActivated(const QModelIndex& index);
    void onDismissed(const QModelIndex& index);

    [[nodiscard]] QWidget* buildEmptyState();

    ApiService& m_api;
    NotificationCard::Clock m_clock;
    std::function<void()> m_onBack;

    QJsonArray _notifications;
    qint64 _unreadTotal = 0;
    bool _isLoading = true;

    // Loads overlap and are never cancelled: an answer older than the one shown is dropped.
    quint64 m_loadsStarted = 0;
    quint64 m_loadApplied = 0;

    AppBar* m_bar;
    Button* m_readAll;
    QStackedWidget* m_body;
    QWidget* m_loading;
    QWidget* m_empty;
    NotificationListModel* m_model;
    CardListView* m_view;
    RefreshableList* m_list;
    SwipeToDismiss* m_swipe;
    QShortcut* m_refreshEmpty;
};
